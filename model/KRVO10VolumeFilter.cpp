/*
 * Turns a filter text into optional wildcard patterns and two flag masks, which the Compare
 * methods then test one identifier or flag word at a time. Parse resets the control, refuses
 * unknown flag letters, and cuts the text from the right: flags after the first "+", then the
 * repository after the first "@", then up to three dotted parts. The Compare methods only read
 * what Parse stored, so a control that was never parsed accepts every identifier. The argument
 * check uses the same flag test, so it can report a bad letter before any walk starts.
 */
#include "KRVO10VolumeFilter.h"

#include <vector>

#include "KRVO10Bytes.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelFilter.h"
#include "QelSafeText.h"

namespace {

constexpr size_t kMaxFilterText = 511;

// An absent pattern and "*" are settled here without calling QelFilter. The lengths are passed
// along because an identifier that fills its field has no terminating NUL.
bool Matches(const std::optional<std::string>& pattern, std::string_view id, size_t width) {
  if (!pattern) return true;
  if (*pattern == "*") return true;  // matches every text, the empty one too
  id = krvo::FieldOf(id, width);
  return QelFilter(pattern->c_str(), id.data(), pattern->size(), id.size());
}

const char* Shown(const std::optional<std::string>& pattern) {
  return pattern ? pattern->c_str() : "*";
}

}  // namespace

void KRVO10ParseVolumeFilter_Init(KRVO10VolumeFilterControl* filter) {
  *filter = KRVO10VolumeFilterControl();
}

char KRVO10VolumeFilter_UnknownFlag(std::string_view filterText) {
  const size_t plus = filterText.find('+');
  if (plus == std::string_view::npos) return 0;
  // The scan starts behind the first "+", so a second "+" is tested like any flag letter. "!" is
  // let through because it belongs to the syntax and has no bit of its own.
  for (const char c : filterText.substr(plus + 1)) {
    if (c != '!' && KRVO10VolumeHelper_FlagBit(c) == 0) return c;
  }
  return 0;
}

void KRVO10VolumeFilter_CheckArg(QelBatchControl* ctl, QelBatchArg* entry, const char* value) {
  const char unknown = KRVO10VolumeFilter_UnknownFlag(value);
  if (unknown == 0) return;
  ctl->Print(QEL_ERROR, 0, "Argument -%c has an unknown volume flag '%s'", entry->letter,
             QelLogSafe(std::string(1, unknown)).c_str());
  entry->flags |= QELBATCHARG_ERROR;
}

bool KRVO10VolumeFilterControl::Parse(std::string_view filterText, QelBatchControl* batch) {
  KRVO10ParseVolumeFilter_Init(this);
  // Cut by length first, then at an embedded NUL, so that size() and c_str() describe the same
  // text from here on.
  text = std::string(filterText.substr(0, std::min(filterText.size(), kMaxFilterText)));
  text = text.substr(0, text.find('\0'));
  if (const char unknown = KRVO10VolumeFilter_UnknownFlag(text)) {
    if (batch != nullptr) {
      batch->Print(QEL_ERROR, 0, "Volume filter %s has an unknown volume flag '%s'",
                   QelLogSafe(text).c_str(), QelLogSafe(std::string(1, unknown)).c_str());
    }
    // Selects nothing: an impossible pair of masks.
    mustSet = mustClear = ~uint32_t{0};
    // The patterns are still absent at this point, so the identifier tests keep accepting; the
    // refusal rests on the masks that CompareFlags uses.
    return false;
  }
  std::string_view rest = text;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    flagText = std::string(rest.substr(plus + 1));
    KRVO10VolumeHelper_ParseFlags(*flagText, mustSet, mustClear);
    rest = rest.substr(0, plus);
  }
  if (size_t at = rest.find('@'); at != std::string_view::npos) {
    repositoryPattern = std::string(rest.substr(at + 1));
    rest = rest.substr(0, at);
  }
  std::vector<std::string> parts;
  size_t position = 0;
  // Runs of dots count as one separator, so no empty part is stored: ".AB..L.12*" gives "AB", "L"
  // and "12*". Text behind a third part is ignored.
  while (parts.size() < 3 && position < rest.size()) {
    size_t start = rest.find_first_not_of('.', position);
    if (start == std::string_view::npos) break;
    size_t end = rest.find('.', start);
    if (end == std::string_view::npos) end = rest.size();
    parts.emplace_back(rest.substr(start, end - start));
    position = end;
  }
  if (parts.size() == 3) {
    customerPattern = parts[0];
    mediaPattern = parts[1];
    volumePattern = parts[2];
  } else if (parts.size() == 2) {
    customerPattern = parts[0];
    volumePattern = parts[1];
  } else if (parts.size() == 1) {
    volumePattern = parts[0];
  }
  if (batch != nullptr) {
    batch->Print(QEL_NOTICE, 1,
                 "Volume filter interpreted as: Customer(%s) Media(%s) Volume(%s) "
                 "Repository(%s) Flags(%s)",
                 QelLogSafe(Shown(customerPattern)).c_str(),
                 QelLogSafe(Shown(mediaPattern)).c_str(), QelLogSafe(Shown(volumePattern)).c_str(),
                 QelLogSafe(Shown(repositoryPattern)).c_str(),
                 QelLogSafe(flagText ? *flagText : "").c_str());
  }
  return true;
}

bool KRVO10VolumeFilterControl::CompareCustomer(std::string_view customerId) const {
  return Matches(customerPattern, customerId, 4);
}

bool KRVO10VolumeFilterControl::CompareMedia(std::string_view mediaId) const {
  return Matches(mediaPattern, mediaId, 4);
}

bool KRVO10VolumeFilterControl::CompareVolume(std::string_view volumeId) const {
  return Matches(volumePattern, volumeId, 10);
}

bool KRVO10VolumeFilterControl::CompareRepository(std::string_view repositoryId) const {
  return Matches(repositoryPattern, repositoryId, 4);
}

bool KRVO10VolumeFilterControl::CompareFlags(uint32_t flagWord) const {
  return KRVO10VolumeHelper_VerifyFlags(flagWord, mustSet, mustClear);
}
