// Secret values of a run: masked in every message line and report row.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "QelBatch.h"

namespace {

constexpr char kMask[] = "********";

// text with every secret masked; changed tells whether any was found.
std::string Masked(const QelBatchControl& ctl, const char* text, size_t length, bool& changed) {
  std::string masked;
  changed = false;
  for (size_t at = 0; at < length;) {
    const std::string* found = nullptr;
    for (const std::string& secret : ctl.secrets) {
      if (secret.size() <= length - at &&
          strncasecmp(text + at, secret.data(), secret.size()) == 0) {
        found = &secret;
        break;
      }
    }
    if (found != nullptr) {
      masked += kMask;
      at += found->size();
      changed = true;
    } else {
      masked.push_back(text[at++]);
    }
  }
  return masked;
}

}  // namespace

void QelBatchControl::AddSecret(std::string_view value) {
  if (value.empty()) return;
  for (const std::string& known : secrets) {
    if (known.size() == value.size() && strncasecmp(known.data(), value.data(), value.size()) == 0)
      return;
  }
  secrets.emplace_back(value);
  // Longest first, so that a secret holding a shorter one is masked whole.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

size_t QelBatch_MaskSecrets(const QelBatchControl* ctl, char* text, size_t length,
                            size_t capacity) {
  if (ctl == nullptr || ctl->secrets.empty() || capacity == 0) return length;
  bool changed = false;
  const std::string masked = Masked(*ctl, text, length, changed);
  if (!changed) return length;
  const size_t kept = std::min(masked.size(), capacity - 1);
  std::memcpy(text, masked.data(), kept);
  text[kept] = '\0';
  return kept;
}

std::string QelBatch_MaskSecrets(const QelBatchControl* ctl, std::string_view text) {
  if (ctl == nullptr || ctl->secrets.empty()) return std::string(text);
  bool changed = false;
  return Masked(*ctl, text.data(), text.size(), changed);
}
