// The volume list of the object sections of a BRMS disaster-recovery report.
#include <cstring>
#include <string>
#include <string_view>

#include "KRVO10DRPlanDump.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kStepNameSize = 51;
// The name starts well behind the 8 characters of the "__ STEP " prefix, and at most 51 characters
// of it are kept.
constexpr size_t kStepNameColumn = 14;

// Columns of an object line (from 0, after trimming).
constexpr size_t kDateColumn = 39, kDateWidth = 19;
// Counted from 0, the sequence takes columns 74 to 82 and the volume columns 94 to 103.
constexpr size_t kSequenceColumn = 74, kSequenceWidth = 9;
constexpr size_t kVolumeColumn = 94, kVolumeWidth = 10;

// The columns of the line that exist; a short line gives a short or empty text.
std::string_view Columns(std::string_view line, size_t from, size_t width) {
  // substr throws when the start lies beyond the end of the text, hence the test; a width reaching
  // past the end is simply cut.
  return from < line.size() ? line.substr(from, width) : std::string_view();
}

}  // namespace

int KRVO10DRP_BRMSDump(KRVO10DRPlanDump& dump) {
  dump.report.AddColumn(80, "Required For", 0);
  dump.report.AddColumn(17, "Date/Time", 0);
  dump.report.AddColumn(10, "Sequence", QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC);
  dump.Heading("BRMS Disaster Recovery Plan Dump");

  std::string stepName;
  // -1 means outside an object section. The "--- Objects ---" line sets 1, the next three lines
  // only raise it to 4, and from the fourth on lines are examined for volumes.
  int state = -1;
  while (char* text = dump.NextLine()) {
    const std::string_view line(text);
    // Copied into a string, since the name must outlast this line and serve the rows that follow.
    if (line.starts_with("__ STEP ")) stepName = Columns(line, kStepNameColumn, kStepNameSize);
    if (line.starts_with("*")) {
      state = -1;
    } else if (line == "--- Objects ---") {
      state = 1;
    } else if (state == -1) {
    } else if (state < 4) {
      ++state;
    } else {
      if (line.starts_with("_")) {
        const std::string volume = QelStrTrim(Columns(line, kVolumeColumn, kVolumeWidth));
        // Date and sequence are views into the current line, so they must be printed before the
        // next call of NextLine.
        const std::string_view date = Columns(line, kDateColumn, kDateWidth);
        const std::string_view sequence = Columns(line, kSequenceColumn, kSequenceWidth);
        if (volume.empty())
          dump.batch->Print(QEL_WARNING, 0, "Object line without a Volume-ID skipped: %s", text);
        else if (const uint32_t instances = dump.Count(volume))
          dump.report.Print("%.*s |%u |%s |%.*s|%.*s", 10, volume.c_str(), instances,
                            stepName.c_str(), static_cast<int>(date.size()), date.data(),
                            static_cast<int>(sequence.size()), sequence.data());
      }
      // Going beyond 4 changes nothing: the section stays open until a line beginning with "*"
      // closes it or a new "--- Objects ---" line starts the count again.
      ++state;
    }
  }
  return dump.End();
}
