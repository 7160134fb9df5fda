// Sends volumes with the move-pending flag on to the Next Repository of the repository they
// are in, or to the destination of the first matching rule of an override file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10Error.h"
#include "KRVO10MoveCommon.h"
#include "KRVO10Repository_Cache.h"
#include "KRVO10Session.h"
#include "KRVO10TraverseVolumes.h"
#include "KRVO10VolumeFilter.h"
#include "QelBatch.h"
#include "QelFilter.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* volumeFilterValue = "*.*.*";
const char* overrideFileValue = "";
const char* serverValue = "";
const char* configFileValue = "";
int testMode = 0;
constexpr uint16_t kProgramId = 8;

QelBatchArg argumentTable[] = {
    {'V', "Volume Filter", &volumeFilterValue, 0, KRVO10VolumeFilter_CheckArg, nullptr},
    {'o', "Override File", &overrideFileValue, 0, {}, nullptr},
    {'T', "Run in Test Mode", nullptr, 0, {}, &testMode},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {'c', "Configuration File", &configFileValue, QELBATCHARG_FILE, {}, nullptr},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

// Wildcard patterns, except the destination; NUL-padded, not terminated when full.
struct OverrideRule {
  char customer[5];
  char media[5];
  char volume[11];
  char from[5];
  char destination[5];
};

struct PendingRun {
  int update = 1;
  QelBatchControl* batch = nullptr;
  std::vector<OverrideRule> rules;
  KRVO10TraverseControl* trav = nullptr;
  KRVO10RepositoryCache repositories;
  uint32_t rows = 0;
};

std::string_view FieldText(const char* field, size_t width) { return krvo::FixedView(field, width); }

// One line of the override file read like a command line: "-c x", "-cx", ... ; other letters
// and words are passed over.
void ReadRuleLine(const std::string& line, OverrideRule& current) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < 10) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(at, std::min<size_t>(end - at, 10)));
    at = end;
  }
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (word.size() < 2 || word[0] != '-') continue;
    for (size_t i = 1; i < word.size(); ++i) {
      char* field = nullptr;
      size_t width = 0;
      switch (word[i]) {
        case 'c': field = current.customer, width = sizeof current.customer; break;
        case 'm': field = current.media, width = sizeof current.media; break;
        case 'v': field = current.volume, width = sizeof current.volume; break;
        case 'f': field = current.from, width = sizeof current.from; break;
        case 't': field = current.destination, width = sizeof current.destination; break;
        default: continue;
      }
      std::string value = word.substr(i + 1);
      if (value.empty()) {
        if (w + 1 == words.size()) break;  // no value: the field keeps what it held
        value = words[++w];
      }
      krvo::FixedCopy(field, width, value);
      break;
    }
  }
}

int LoadOverrides(const char* path, PendingRun& run) {
  QelBatchControl* ctl = run.batch;
  ctl->Print(QEL_NOTICE, 0, "Opening Override File: %s", path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "r"), &std::fclose);
  if (!file) {
    ctl->Print(QEL_ERROR, 0, "Failed to open Override files %s (%s)", path, std::strerror(errno));
    return 0;
  }
  OverrideRule current{};
  QelTextInput input(ctl, file.get(), 1023, nullptr);
  while (input.Next()) {
    input.StripNonPrintable();
    ReadRuleLine(std::string(input.text()), current);
    run.rules.push_back(current);
    const auto show = [](const char* field, size_t width) {
      return static_cast<int>(strnlen(field, width));
    };
    ctl->Print(QEL_NOTICE, 0,
               "Loaded Rule [%6.6d]: Cusomter(%.*s) Media(%.*s) Volume(%.*s) From(%.*s) To(%.*s)",
               static_cast<int>(run.rules.size()), show(current.customer, 5), current.customer,
               show(current.media, 5), current.media, show(current.volume, 11), current.volume,
               show(current.from, 5), current.from, show(current.destination, 5),
               current.destination);
  }
  return input.failed() ? 0 : 1;
}

bool Matches(const char* pattern, size_t patternWidth, std::string_view id, size_t idWidth) {
  id = krvo::FieldOf(id, idWidth);
  return QelFilter(pattern, id.data(), strnlen(pattern, patternWidth), id.size());
}

const OverrideRule* ProcessOverride(PendingRun& run) {
  const KRVO10TraverseControl& trav = *run.trav;
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId(),
                         volume = trav.currentVolume->volumeId(),
                         from = trav.currentVolume->body.currentRepository();
  for (size_t i = 0; i < run.rules.size(); ++i) {
    const OverrideRule& rule = run.rules[i];
    if (Matches(rule.customer, 5, customer, 4) && Matches(rule.media, 5, media, 4) &&
        Matches(rule.volume, 11, volume, 10) && Matches(rule.from, 5, from, 4)) {
      run.batch->Print(QEL_NOTICE, 0, "Matching rule found [%6.6d]", static_cast<int>(i + 1));
      return &rule;
    }
  }
  return nullptr;
}

int VolumeUpdateProc(KRVO10VolumeUpdate& update, void* arg, QelBatchControl*) {
  update.body.setTargetRepository(*static_cast<const std::string*>(arg));
  update.body.setFlags(update.body.flags() & ~KRVO10FlagMoveDate);
  update.body.setTargetSlot(0);
  return 1;
}

int VolumeProc(KRVO10TraverseControl& trav) {
  PendingRun& run = *static_cast<PendingRun*>(trav.user);
  QelBatchControl* ctl = run.batch;
  const KRVO10VolumeBody& body = trav.currentVolume->body;
  if (!run.update && trav.customerIndex == 0)
    ctl->Print(QEL_INFO, 0, "Mode set at 0 (NOUPDATE)");
  const std::string_view id = trav.currentVolume->volumeId();
  ctl->Print(QEL_NOTICE, 0, "Processing Volume(%.*s)", static_cast<int>(id.size()), id.data());
  const std::string_view customer = trav.currentCustomer->customerId(),
                         media = trav.currentMedia->mediaId();
  const std::string current(body.currentRepository());
  std::string destination;
  if (const OverrideRule* rule = ProcessOverride(run)) {
    destination = std::string(FieldText(rule->destination, 4));
  } else {
    const KRVO10RepositoryRecord* repository = run.repositories.Get(customer, media, current);
    if (repository == nullptr) {
      ctl->Print(QEL_ERROR, 0, "Volume actual repository (%s) is unknown", current.c_str());
      return 1;
    }
    destination = std::string(repository->nextRepository());
  }
  // Without a destination the update would clear the volume's target repository.
  if (destination.empty()) {
    ctl->Print(QEL_WARNING, 0, "Skipping volume as it has no destination repository");
    return 1;
  }
  if (KRVO10Move_SameId(body.targetRepository(), destination)) {
    ctl->Print(QEL_NOTICE, 0, "Skipping volume as it is already moving to repository %s",
               destination.c_str());
    return 1;
  }
  ctl->Print(QEL_NOTICE, 0, "Moving Volume from %.*s to %s", static_cast<int>(current.size()),
             current.data(), destination.c_str());
  const std::string currentText = trav.repositoryCache.GetDescription(customer, media, current),
                    destinationText =
                        trav.repositoryCache.GetDescription(customer, media, destination);
  if (run.update) trav.UpdateVolume(trav, VolumeUpdateProc, &destination);
  trav.report.Print("%u|%s|%s |%s |%s", ++run.rows, trav.FormatVolume(trav).c_str(),
                    currentText.c_str(), destinationText.c_str(), KRVO10StrError(trav.rc));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10MovePending",
                 "this program will move Volumes with a 'Move Pending' flag to the Next "
                 "Repository",
                 &configFileValue);
  if (ctl->argumentErrors != 0) ctl->Exit(1);

  PendingRun run;
  run.update = testMode ? 0 : 1;
  run.batch = ctl;
  run.rules.reserve(10);
  if (*overrideFileValue != '\0' && !LoadOverrides(overrideFileValue, run)) ctl->Exit(1);

  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) ctl->Exit(1);
  KRVO10RepositoryCache_Init(&run.repositories, &api);

  KRVO10TraverseControl trav;
  run.trav = &trav;
  KRVO10Move_InitTraversal(&trav, &api, volumeFilterValue, &run, KRVO10FlagMovePending);
  trav.VolumeProc = VolumeProc;
  QelReport& report = trav.report;
  report.AddColumn(6, "Seq.", 0x01);
  report.AddColumn(20, "Barcode", 0);
  report.AddColumn(20, "Current Repository", 0);
  report.AddColumn(20, "Target Repository", 0);
  report.AddColumn(40, "Notes", 0);
  report.PrintHeadingEmptyNotes({}, "Move Pending Report");
  trav.Run();
  report.PrintFooter();
  trav.Term();
  run.rules.clear();
  run.repositories.Term();
  api.Term();
  ctl->Exit(0);
}
