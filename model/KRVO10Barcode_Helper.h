// Barcode parsing: a barcode or scan-file line, prepared on the client side (translations,
// variables, line forms, defaults) and split into a volume key by the server (Split-BarCode).
#pragma once

#include <libconfig.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "KRVO10VolumeRecord.h"
#include "QelVarString.h"

struct KRVO10API;
struct QelBatchControl;

// Result flags set by the client.
constexpr uint32_t kKRVO10BarcodeComment = 0x4000000;    // empty or comment line, nothing sent
constexpr uint32_t kKRVO10BarcodeDirective = 0x2000000;  // directive line, defaults changed
constexpr uint32_t kKRVO10BarcodeTranslated = 0x100000;  // a configured translation applied
constexpr uint32_t kKRVO10BarcodeCleanedUp = 0x200000;   // its volume cleanup applied
// A result whose flags are this value or more names no volume.
constexpr uint32_t kKRVO10BarcodeNoVolume = 0x800000;

// Filled from the Split-BarCode reply; flags in host order.
struct KRVO10BarcodeResult {
  KRVO10VolumeKey key;
  uint8_t serverData1[10];
  uint32_t flags;
  uint8_t serverData2[40];
};
static_assert(sizeof(KRVO10BarcodeResult) == 72);
static_assert(offsetof(KRVO10BarcodeResult, flags) == 28);

struct KRVO10BarcodeHelper {
  static constexpr size_t kBarcodeWidth = 20;

  KRVO10API* api = nullptr;
  QelBatchControl* batch = nullptr;
  char defaultCustomer[5] = {};  // empty: none
  char defaultMedia[5] = {};
  uint8_t flags = 0;  // 0x01: spaces allowed inside a barcode, 0x02: lines of a scan file
  QelVarString variables;
  // Split-BarCode data, kept between calls: barcode char[20], customer char[4], media char[4].
  uint8_t requestData[28] = {};

  KRVO10BarcodeHelper() = default;
  KRVO10BarcodeHelper(const KRVO10BarcodeHelper&) = delete;
  KRVO10BarcodeHelper& operator=(const KRVO10BarcodeHelper&) = delete;

  int Term();
  // Parses one barcode, or one scan-file line when the helper reads scan-file lines;
  // customer and media (optional) come from the caller. 0 on success, also for skipped lines;
  // else the Split-BarCode return code (67 for a line that does not fit once substituted).
  // A failed parse leaves the helper as it was.
  [[nodiscard]] int ParseBarcode(const char* text, KRVO10BarcodeResult* result,
                                 const char* customer, const char* media);
};

constexpr uint8_t kKRVO10BarcodeSpacesOK = 0x01;
// Set by a scan-file loader: comment lines ("#") and directive lines (".customer.media") are
// honoured only there; anywhere else such a text is a barcode like any other.
constexpr uint8_t kKRVO10BarcodeScanFileLines = 0x02;

// True when a ParseBarcode return code refuses the barcode itself (its form or its data);
// any other code is a failure of the link or of the server.
bool KRVO10Barcode_Refused(int rc);

// Resets the helper, keeps the session and its batch control record, sets up the variable set
// over the configuration and reads the defaults and KRVOBARCODEPARSESPACEOK.
KRVO10BarcodeHelper* KRVO10Barcode_Helper_Init(KRVO10BarcodeHelper* helper, KRVO10API* api);
// The text as the first matching "barcodes/translations" rule makes it (at most 21
// characters), or the text itself; *rule receives the applied rule or null.
std::string KRVO10Barcode_Helper_Translate_Pre(const config_t* configuration, const char* text,
                                               const config_setting_t** rule);
// Marks the result translated and applies the rule's "cleanup" "volume" pattern.
void KRVO10Barcode_Helper_Translate_Post(const config_setting_t* rule, KRVO10BarcodeResult* result);
