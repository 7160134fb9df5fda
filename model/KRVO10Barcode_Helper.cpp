/*
 * Turns a barcode or scan-file line into a volume key: the text is translated, cleaned and has its
 * variables substituted here, then the server splits it. Init must come before ParseBarcode, which
 * needs the session and the defaults set there. Defaults and request fields live in the helper, so
 * a directive line or an accepted barcode influences the lines after it. A translation rule works
 * in two halves: Translate_Pre rewrites the text before the request, and Translate_Post adjusts
 * the volume in the reply.
 */
#include "KRVO10Barcode_Helper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kLineMax = 127;
constexpr size_t kTranslatedMax = 21;

// Null without a batch control record; barcodes are then parsed without configured defaults or
// translations.
const config_t* Configuration(const KRVO10BarcodeHelper& helper) {
  return helper.batch != nullptr ? helper.batch->configuration.get() : nullptr;
}

// Keeps at most 4 characters of an identifier as a default.
void SetDefault(char (&field)[5], std::string_view value) {
  // Four characters leave the fifth byte of the field as the closing NUL, so "ABCDE" is kept as
  // "ABCD".
  value = value.substr(0, std::min<size_t>(value.size(), 4));
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), value.size());
}

// Barcodes and identifiers are ASCII: every other byte of the line is left out, as are the
// control characters.
std::string AsciiPrintable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Bytes of 0x80 and above fail this test whether char is signed or not: they are either
    // negative or greater than 0x7E.
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  return out;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one; callers can
// therefore read parts[0] without a check. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

KRVO10BarcodeHelper* KRVO10Barcode_Helper_Init(KRVO10BarcodeHelper* helper, KRVO10API* api) {
  helper->Term();
  helper->api = api;
  helper->batch = api != nullptr ? api->batch : nullptr;
  std::memset(helper->defaultCustomer, 0, sizeof helper->defaultCustomer);
  std::memset(helper->defaultMedia, 0, sizeof helper->defaultMedia);
  // Because the flags are cleared here, a scan-file loader has to set kKRVO10BarcodeScanFileLines
  // after Init.
  helper->flags = 0;
  std::memset(helper->requestData, 0, sizeof helper->requestData);
  QelBatchControl* batch = helper->batch;
  QelVarString_Init(&helper->variables, batch != nullptr ? batch->configuration.get() : nullptr,
                    batch != nullptr ? 1 : 0, batch);
  if (const config_t* configuration = Configuration(*helper)) {
    if (config_lookup(configuration, "barcodes") != nullptr) {
      KRVO10Log(batch, QEL_NOTICE, "Config File contains 'barcode' section");
    }
    const char* value = nullptr;
    if (config_lookup_string(configuration, "barcodes.defaults.customer-id", &value)) {
      SetDefault(helper->defaultCustomer, value);
      KRVO10Log(batch, QEL_NOTICE, "Default Customer-ID set to: %.*s", 5, helper->defaultCustomer);
    }
    if (config_lookup_string(configuration, "barcodes.defaults.media-id", &value)) {
      SetDefault(helper->defaultMedia, value);
      KRVO10Log(batch, QEL_NOTICE, "Default Media-ID set to: %.*s", 5, helper->defaultMedia);
    }
    if (config_lookup(configuration, "barcodes/translations") != nullptr) {
      KRVO10Log(batch, QEL_NOTICE, "Config File contains 'barcode/translations' section");
    }
  }
  // Being defined is enough: even an empty value switches the option on.
  if (std::getenv("KRVOBARCODEPARSESPACEOK") != nullptr) {
    helper->flags |= kKRVO10BarcodeSpacesOK;
    KRVO10Log(batch, QEL_NOTICE,
              "Varialbe KRVOBARCODEPARSESPACEOK was defined. Spaces will will be allowed within "
              "the barcode");
  }
  return helper;
}

bool KRVO10Barcode_Refused(int rc) {
  switch (rc) {
    case kKRVO10UnknownCustomer:
    case kKRVO10UnknownMedia:
    case kKRVO10UnsupportedBarcode:
    case kKRVO10IllegalKey:
    case kKRVO10BarcodeInvalidData:
    case kKRVO10BarcodeModuloSuffix:
    case kKRVO10BarcodeConversionInvalid:
      return true;
    default:
      return false;
  }
}

int KRVO10BarcodeHelper::Term() {
  variables.Term();
  return 1;
}

// Rules are tried in list order, and the first whose filter matches decides. The rule handed back
// belongs to the configuration, so it must not be used once the configuration is gone.
std::string KRVO10Barcode_Helper_Translate_Pre(const config_t* configuration, const char* text,
                                               const config_setting_t** rule) {
  *rule = nullptr;
  const config_setting_t* list =
      configuration != nullptr ? config_lookup(configuration, "barcodes/translations") : nullptr;
  const int count = list != nullptr ? config_setting_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    const config_setting_t* element = config_setting_get_elem(list, static_cast<unsigned>(i));
    const char* filter = nullptr;
    if (!config_setting_lookup_string(element, "filter", &filter)) continue;
    if (!QelFilter(filter, text, std::strlen(filter), std::strlen(text))) continue;
    const char* value = nullptr;
    // A matching rule without a value still ends the search: the text stays as it is and *rule
    // stays null, so ParseBarcode does not run Translate_Post.
    if (!config_setting_lookup_string(element, "value", &value)) return text;
    *rule = element;
    std::string translated = QelStrWildReplace(text, value);
    if (translated.size() > kTranslatedMax) translated.resize(kTranslatedMax);
    return translated;
  }
  return text;
}

// Must run after the reply has been copied and its flags converted, because it sets its own bits
// in host order and the copy would overwrite them.
void KRVO10Barcode_Helper_Translate_Post(const config_setting_t* rule,
                                         KRVO10BarcodeResult* result) {
  result->flags |= kKRVO10BarcodeTranslated;
  const config_setting_t* cleanup = config_setting_get_member(rule, "cleanup");
  const char* pattern = nullptr;
  if (cleanup == nullptr || !config_setting_lookup_string(cleanup, "volume", &pattern)) return;
  // The new volume is built as a separate string before the field it comes from is overwritten.
  const std::string volume = QelStrWildReplace(result->key.volumeId(), pattern);
  krvo::FixedCopy(result->key.volume, sizeof result->key.volume, volume);
  result->flags |= kKRVO10BarcodeCleanedUp;
}

int KRVO10BarcodeHelper::ParseBarcode(const char* text, KRVO10BarcodeResult* result,
                                      const char* customer, const char* media) {
  // Clearing first means that a comment or directive line returns nothing but its flag, and that a
  // reply shorter than the result leaves zeros after its end.
  std::memset(result, 0, sizeof *result);
  const config_setting_t* rule = nullptr;
  const std::string translated =
      KRVO10Barcode_Helper_Translate_Pre(Configuration(*this), text != nullptr ? text : "", &rule);

  const bool scanFileLine = flags & kKRVO10BarcodeScanFileLines;
  std::string line = translated.substr(0, kLineMax);
  if (!(flags & kKRVO10BarcodeSpacesOK)) {
    // A tab is a blank where the line is cut, not a non-printable character that goes first.
    std::replace(line.begin(), line.end(), '\t', ' ');
    line = QelStrTrim(AsciiPrintable(line));
    // Everything from the first blank on is dropped: "ABC123 shelf 4" becomes "ABC123".
    line = line.substr(0, line.find(' '));
  } else {
    line = QelStrTrim(AsciiPrintable(line));
  }
  if (line.empty() || (scanFileLine && line[0] == '#')) {
    result->flags = kKRVO10BarcodeComment;
    return 0;
  }

  // Barcodes are data: the variable file's variables apply, the environment does not.
  char substituted[kLineMax + 1];
  if (!variables.Substitute(line.c_str(), substituted, sizeof substituted, 1)) {
    KRVO10Log(batch, QEL_NOTICE, "Failed to Parse barcode(%.*s): %s", 20, line.c_str(),
              KRVO10StrError(kKRVO10BarcodeInvalidData));
    return kKRVO10BarcodeInvalidData;
  }
  const std::string_view expanded = substituted;

  // ".C001.M01" sets both defaults, while "..M01" sets only the media, because an empty part
  // leaves its default alone. The test looks at the substituted text, so a directive may contain
  // variables.
  if (scanFileLine && !expanded.empty() && expanded[0] == '.') {
    const std::vector<std::string_view> parts = Split(expanded.substr(1), '.');
    if (!parts[0].empty() && parts[0] != "@CUSTOMER-ID") SetDefault(defaultCustomer, parts[0]);
    if (parts.size() > 1 && !parts[1].empty()) SetDefault(defaultMedia, parts[1]);
    result->flags = kKRVO10BarcodeDirective;
    return 0;
  }

  // One part is a barcode, two are customer and barcode, three are customer, media and barcode;
  // parts after the third are ignored. The caller's customer and media are used only where the
  // line's form has no place for them.
  const std::vector<std::string_view> parts = Split(expanded, ',');
  std::string_view barcode, lineCustomer, lineMedia;
  if (parts.size() == 1) {
    barcode = parts[0];
    if (customer != nullptr) lineCustomer = customer;
    if (media != nullptr) lineMedia = media;
  } else {
    barcode = parts.size() == 2 ? parts[1] : parts[2];
    lineCustomer = parts[0];
    if (parts.size() == 2) {
      if (media != nullptr) lineMedia = media;
    } else {
      lineMedia = parts[1];
    }
  }
  uint8_t saved[sizeof requestData];
  // Taken before the fields are edited in place, so that a failed request can be undone.
  std::memcpy(saved, requestData, sizeof saved);
  uint8_t* barcodeField = requestData;
  uint8_t* customerField = requestData + kBarcodeWidth;
  uint8_t* mediaField = requestData + kBarcodeWidth + 4;
  krvo::FixedCopy(barcodeField, kBarcodeWidth, barcode);
  // When neither the line, the caller nor the helper supplies a customer or media, the field keeps
  // the value from the last accepted line.
  if (!lineCustomer.empty()) krvo::FixedCopy(customerField, 4, lineCustomer);
  if (defaultCustomer[0] != '\0') krvo::FixedCopy(customerField, 4, defaultCustomer);
  if (!lineMedia.empty()) krvo::FixedCopy(mediaField, 4, lineMedia);
  if (defaultMedia[0] != '\0') krvo::FixedCopy(mediaField, 4, defaultMedia);

  QelTCPRequest request = KRVO10Request(KRVO10Fn::SplitBarCode, requestData, sizeof requestData);
  QelTCPReply reply = api->Send(request);
  // The key and the flags must both be in the reply.
  int rc = reply.returnCode;
  // The flags start at byte 28 and take 4 bytes, so a reply of fewer than 32 bytes counts as a
  // failure even with return code 0.
  if (rc == 0 && reply.dataLength < offsetof(KRVO10BarcodeResult, flags) + 4) {
    rc = kKRVO10InvalidReplyLength;
  }
  if (rc != 0) {
    const std::string_view field = krvo::FixedView(barcodeField, kBarcodeWidth);
    KRVO10Log(batch, QEL_NOTICE, "Failed to Parse barcode(%.*s): %s",
              static_cast<int>(field.size()), field.data(), KRVO10StrError(rc));
    // The fields this line set are not carried over to the next one.
    std::memcpy(requestData, saved, sizeof requestData);
    return rc;
  }
  std::memcpy(result, reply.data(), std::min<size_t>(reply.dataLength, sizeof *result));
  // The conversion comes before Translate_Post, which combines the flags with host-order
  // constants.
  result->flags = letoh32(result->flags);
  if (rule != nullptr) KRVO10Barcode_Helper_Translate_Post(rule, result);
  return 0;
}
