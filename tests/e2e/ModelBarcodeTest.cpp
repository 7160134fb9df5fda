#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KRVO10Barcode_Helper.h"
#include "KRVO10Volume_Helper.h"
#include "ModelSupport.h"

namespace {

constexpr unsigned kSplitBarCode = 34;

class ModelBarcode : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KRVOBARCODEPARSESPACEOK");
    ASSERT_TRUE(standin.Start("model-vault.cfg"));
    ASSERT_TRUE(session.Open(standin));
  }
  void TearDown() override {
    helper.Term();
    unsetenv("KRVOBARCODEPARSESPACEOK");
  }
  // Loads a configuration into the session's batch record and sets up the helper.
  void Init(const char* configuration) {
    QelBatchControl& batch = session.log.batch;
    if (configuration != nullptr) {
      ASSERT_EQ(config_read_string(batch.configuration.get(), configuration), CONFIG_TRUE)
          << config_error_text(batch.configuration.get());
      batch.configurationLoaded = 1;
    }
    KRVO10Barcode_Helper_Init(&helper, &session.api);
  }

  struct Row {
    const char* line;
    const char* customer;  // the caller's, or null
    const char* media;
    // Expected Split-BarCode data ("" when nothing is sent), return code, flags, key text.
    const char* barcode;
    const char* sentCustomer;
    const char* sentMedia;
    int rc;
    uint32_t flags;
    const char* key;
  };

  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.line);
      standin.Mark();
      KRVO10BarcodeResult result;
      EXPECT_EQ(helper.ParseBarcode(row.line, &result, row.customer, row.media), row.rc);
      const auto sent = standin.Sent(kSplitBarCode);
      if (row.barcode == nullptr) {
        EXPECT_TRUE(sent.empty());
      } else {
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].data.size(), 28u);
        EXPECT_EQ(Field(sent[0].data, 0, 20), row.barcode);
        EXPECT_EQ(Field(sent[0].data, 20, 4), row.sentCustomer);
        EXPECT_EQ(Field(sent[0].data, 24, 4), row.sentMedia);
      }
      if (row.rc == 0) {
        EXPECT_EQ(result.flags, row.flags);
        EXPECT_EQ(KRVO10VolumeHelper_FormatKeyAsString(result.key), row.key);
      }
    }
  }

  vtest::Standin standin;
  ModelSession session;
  KRVO10BarcodeHelper helper;
};

constexpr uint32_t kComment = 0x4000000, kDirective = 0x2000000, kTranslated = 0x100000,
                   kCleaned = 0x200000;

}  // namespace

TEST_F(ModelBarcode, LineFormsWithoutDefaults) {
  Init(nullptr);
  helper.flags |= kKRVO10BarcodeScanFileLines;
  Check({
      {"# a comment", "D1", "M2", nullptr, nullptr, nullptr, 0, kComment, ""},
      {"", nullptr, nullptr, nullptr, nullptr, nullptr, 0, kComment, ""},
      {" \t \x01 ", nullptr, nullptr, nullptr, nullptr, nullptr, 0, kComment, ""},
      {"ABC123", "D1", "M2", "ABC123", "D1", "M2", 0, 0, "D1.M2.ABC123"},
      {"  ABC100\r\n", "D1", "M2", "ABC100", "D1", "M2", 0, 0, "D1.M2.ABC100"},
      {"C1,V1001", "D1", "M2", "V1001", "C1", "M2", 0, 0, "C1.M2.V1001"},
      {"C1,M1,V0001", "D1", "M2", "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
      {"ABC123 EXTRA", "C1", "M1", "ABC123", "C1", "M1", 0, 0, "C1.M1.ABC123"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "C1", "M1", "ABCDEFGHIJKLMNOPQRST", "C1", "M1", 0, 0,
       "C1.M1.ABCDEFGHIJ"},
      // Fields the line does not set keep the previous request's values.
      {"V2001", nullptr, nullptr, "V2001", "C1", "M1", 0, 0, "C1.M1.V2001"},
      // A directive changes the defaults for the lines after it.
      {".D1.M2", nullptr, nullptr, nullptr, nullptr, nullptr, 0, kDirective, ""},
      {"C1,M1,ABC100", nullptr, nullptr, "ABC100", "D1", "M2", 0, 0, "D1.M2.ABC100"},
      {".@CUSTOMER-ID.M1", nullptr, nullptr, nullptr, nullptr, nullptr, 0, kDirective, ""},
      {"V2001", nullptr, nullptr, "V2001", "D1", "M1", 0, 0, "D1.M1.V2001"},
      {"..M2", nullptr, nullptr, nullptr, nullptr, nullptr, 0, kDirective, ""},
      {"V2101", nullptr, nullptr, "V2101", "D1", "M2", 0, 0, "D1.M2.V2101"},
  });
  EXPECT_EQ(std::string(helper.defaultCustomer), "D1");
  EXPECT_EQ(std::string(helper.defaultMedia), "M2");
}

TEST_F(ModelBarcode, ConfiguredDefaultsTranslationsAndVariables) {
  Init(R"(
    barcodes = {
      defaults = { customer-id = "C1xx"; media-id = "M1"; };
      translations = (
        { value = "ignored"; },
        { filter = "ABC*"; value = "X*"; cleanup = { volume = "^~~~~~~"; }; },
        { filter = "KEEP*"; },
        { filter = "KEEP*"; value = "NEVER"; },
        { filter = "LONG*"; value = "*-*-*"; }
      );
    };
    variable = { pfx = { value = "V00"; }; none = { value = ""; }; };
  )");
  EXPECT_EQ(session.log.Take(), (std::vector<std::string>{
                                    "QVM000N Config File contains 'barcode' section",
                                    "QVM000N Default Customer-ID set to: C1xx",
                                    "QVM000N Default Media-ID set to: M1",
                                    "QVM000N Config File contains 'barcode/translations' section",
                                }));
  Check({
      // The defaults win over the line and over the caller.
      {"X002,V0001", "D1", "M2", "V0001", "C1xx", "M1", 0, 0, "C1xx.M1.V0001"},
      {"ABC123", nullptr, nullptr, "XABC123", "C1xx", "M1", 0, kTranslated | kCleaned,
       "C1xx.M1.ABC123"},
      {"KEEP01", nullptr, nullptr, "KEEP01", "C1xx", "M1", 0, 0, "C1xx.M1.KEEP01"},
      // A translation is kept to 21 characters before the barcode is cut to 20.
      {"LONG1234", nullptr, nullptr, "LONG1234-LONG1234-LO", "C1xx", "M1", 0, kTranslated,
       "C1xx.M1.LONG1234-L"},
      // A full stop ends a variable's name and is dropped.
      {"$pfx.01", nullptr, nullptr, "V0001", "C1xx", "M1", 0, 0, "C1xx.M1.V0001"},
      {"$pfx01", nullptr, nullptr, "$pfx01", "C1xx", "M1", 67, 0, ""},
      // A line that substitutes to nothing still goes to the server, which refuses it.
      {"$none", nullptr, nullptr, "", "C1xx", "M1", 26, 0, ""},
  });
}

TEST_F(ModelBarcode, OutsideAScanFileEveryTextIsABarcode) {
  setenv("VELLATESTBARCODE", "V0002", 1);
  Init(("variable = { pfx = { value = \"V00\"; }; long = { value = \"" + std::string(130, 'L') +
        "\"; }; };")
           .c_str());
  Check({
      {"BOX001", "C1", "M1", "BOX001", "C1", "M1", 0, 0, "C1.M1.BOX001"},
      // Neither comments nor directives: the server judges these texts and refuses them.
      {"#x", nullptr, nullptr, "#x", "C1", "M1", 67, 0, ""},
      {".D1.M2", nullptr, nullptr, ".D1.M2", "C1", "M1", 67, 0, ""},
      {"BOX001", nullptr, nullptr, "BOX001", "C1", "M1", 0, 0, "C1.M1.BOX001"},
      // A refused line leaves the fields as the last line that parsed set them.
      {"D1,M2,BAD#", nullptr, nullptr, "BAD#", "D1", "M2", 67, 0, ""},
      {"V0001", nullptr, nullptr, "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
      // A tab is a blank: the line is cut there.
      {"V0001\tEXTRA", nullptr, nullptr, "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
      {"\tV0001\t", nullptr, nullptr, "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
      // The environment is no source of barcodes; the variable file is.
      {"%VELLATESTBARCODE", nullptr, nullptr, "***BADENV:VELLATESTB", "C1", "M1", 67, 0, ""},
      {"$pfx.01", nullptr, nullptr, "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
      // A substitution that does not fit is refused before anything is sent.
      {"$long", nullptr, nullptr, nullptr, nullptr, nullptr, 67, 0, ""},
      {"V0001", nullptr, nullptr, "V0001", "C1", "M1", 0, 0, "C1.M1.V0001"},
  });
  EXPECT_EQ(helper.defaultCustomer[0], '\0');
  EXPECT_EQ(helper.defaultMedia[0], '\0');
  unsetenv("VELLATESTBARCODE");
}

TEST_F(ModelBarcode, RefusedBarcodesAndFailuresOfTheLink) {
  for (const int rc : {2, 3, 26, 37, 67, 97, 115}) EXPECT_TRUE(KRVO10Barcode_Refused(rc)) << rc;
  for (const int rc : {1, 15, 16, 18, 24, 25, 28, 44, 47, 56}) {
    EXPECT_FALSE(KRVO10Barcode_Refused(rc)) << rc;
  }
}

TEST_F(ModelBarcode, SpacesAllowedByTheEnvironment) {
  setenv("KRVOBARCODEPARSESPACEOK", "", 1);
  Init(nullptr);
  EXPECT_EQ(session.log.Take(),
            (std::vector<std::string>{"QVM000N Varialbe KRVOBARCODEPARSESPACEOK was defined. "
                                      "Spaces will will be allowed within the barcode"}));
  Check({
      {"ABC 123 ", "C1", "M1", "ABC 123", "C1", "M1", 67, 0, ""},
  });
  EXPECT_EQ(session.log.Take(),
            (std::vector<std::string>{
                "QVM000N Failed to Parse barcode(ABC 123): Barcode has invalid data"}));
}
