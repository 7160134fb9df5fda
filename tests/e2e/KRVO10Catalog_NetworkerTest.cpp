// KRVO10Catalog_Networker against the stand-in: one image and one fragment per CSV record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CatalogSupport.h"

namespace {

// The volume comes from the options and not from the CSV, so all records of a run lie on this one
// volume.
const std::vector<std::string> kVolume = {"-C", "C001", "-M", "LTO5", "-V", "VOL001"};

std::string Input() { return vtest::ReadFile(vtest::FixturePath("catalog-networker.csv")); }

}  // namespace

TEST(KRVO10Catalog_Networker, SendsAnImageAndAFragmentPerRecord) {
  CatalogStandin standin;
  vtest::RunResult r = standin.Run("KRVO10Catalog_Networker", kVolume, Input());
  // Every run ends with 1, through the closing lines.
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  EXPECT_NE(r.err.find("CRC values"), std::string::npos);
  // A run that fails early also ends with 1, so the absence of this line is what shows a complete
  // run.
  EXPECT_EQ(r.err.find("Catalog run failed before any entry"), std::string::npos);
  EXPECT_NE(r.err.find("Processing Volume as C001.LTO5.VOL001"), std::string::npos);
  // The two heading lines are skipped; the record with 7 fields is number 4 and the one after
  // it is still number 5.
  EXPECT_NE(r.err.find("Record 4 has 7 elements (requires 6)"), std::string::npos);
  // One row stands for both the image and its fragment. The fourth column is the record number,
  // which goes from 3 to 5 because the rejected record is counted but not sent.
  EXPECT_EQ(r.out,
            "hostA,C001.LTO5.VOL001,1234,1,Request OK,\n"
            "hostB,C001.LTO5.VOL001,99,2,Request OK,\n"
            "client,C001.LTO5.VOL001,7,3,Request OK,\n"
            "hostE,C001.LTO5.VOL001,5,5,Request OK,\n");

  const std::vector<std::string> images = standin.SentData(155);
  const std::vector<std::string> extents = standin.SentData(156);
  ASSERT_EQ(images.size(), 4u);
  ASSERT_EQ(extents.size(), 4u);
  const std::string& first = images[0];
  // The fields add up to 796 bytes: C001 (4), backup time (8), client (256), a number (4), size
  // (8), packed date (4) and two labels (256 each). The offsets below follow from these widths.
  ASSERT_EQ(first.size(), 796u);
  EXPECT_EQ(RecordText(first, 0, 4), "C001");
  // The month comes first: 01/02/2021 is 2 January, one day of 86400 seconds after 1609459200.
  EXPECT_EQ(RecordInt(first, 4, 8), 1609545600);  // 01/02/2021 00:00 UTC
  EXPECT_EQ(RecordText(first, 12, 256), "hostA");
  EXPECT_EQ(RecordInt(first, 268, 4), 0);
  EXPECT_EQ(RecordInt(first, 272, 8), 1234);
  // The made date of 3 March 2021.
  EXPECT_EQ(RecordInt(first, 280, 4), 0xC0000000u | 3u << 24 | 3u << 16 | 2021u);
  EXPECT_EQ(RecordText(first, 284, 256), "");
  EXPECT_EQ(RecordText(first, 540, 256), "");
  // A backup date with month 13 does not parse: backup time 0.
  EXPECT_EQ(RecordInt(images[1], 4, 8), 0);
  // A second date that does not parse: packed date 0.
  EXPECT_EQ(RecordInt(images[2], 280, 4), 0);
  for (size_t n = 0; n < extents.size(); ++n) {
    const std::string& extent = extents[n];
    ASSERT_EQ(extent.size(), 298u);
    EXPECT_EQ(RecordText(extent, 0, 4), "C001");
    EXPECT_EQ(RecordText(extent, 4, 4), "LTO5");
    EXPECT_EQ(RecordText(extent, 8, 10), "VOL001");
    // Image n and fragment n belong together because each accepted image is followed by one
    // fragment and none is refused here.
    EXPECT_EQ(RecordInt(extent, 18, 8), RecordInt(images[n], 4, 8));
    // Compares all 256 bytes, so the padding after the name must match as well.
    EXPECT_EQ(extent.substr(26, 256), images[n].substr(12, 256));
    EXPECT_EQ(RecordInt(extent, 282, 2), 1);  // fragment
    EXPECT_EQ(RecordInt(extent, 284, 2), 0);  // copy
    EXPECT_EQ(RecordInt(extent, 286, 8), RecordInt(images[n], 272, 8));
  }
  EXPECT_EQ(RecordInt(extents[0], 294, 4), 1);
  // The last field is the record number and not a running count of fragments: the fourth fragment
  // comes from record 5.
  EXPECT_EQ(RecordInt(extents[3], 294, 4), 5);
}

// Dates stand for their own day in every zone: standard midnight, or the zone's midnight
// where standard time is the winter's summer-time flag (Europe/Dublin).
TEST(KRVO10Catalog_Networker, DatesKeepTheirDayOutsideUtc) {
  const std::string input =
      "1,01/15/2021,full,01/15/2021,10,winter\n2,07/15/2021,full,07/15/2021,10,summer\n";
  constexpr uint32_t kMade = 0xC0000000u, kYear = 2021u;
  struct Case {
    const char* zone;
    int64_t winter, summer;
  } cases[] = {
      {"Europe/Dublin", 1610668800, 1626303600},     // 00:00 GMT; 00:00 IST
      {"America/New_York", 1610686800, 1626325200},  // 00:00 EST; 00:00 EST = 01:00 EDT
      {"Asia/Tokyo", 1610636400, 1626274800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    CatalogStandin standin;
    vtest::RunResult r = standin.Run("KRVO10Catalog_Networker", kVolume, input, {{"TZ", c.zone}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> images = standin.SentData(155);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(RecordInt(images[0], 4, 8), c.winter);
    EXPECT_EQ(RecordInt(images[1], 4, 8), c.summer);
    // The packed date holds only day, month and year, so it is the same in each zone: 0xCF0107E5
    // for the winter record.
    EXPECT_EQ(RecordInt(images[0], 280, 4), kMade | 15u << 24 | 1u << 16 | kYear);
    EXPECT_EQ(RecordInt(images[1], 280, 4), kMade | 15u << 24 | 7u << 16 | kYear);
  }
}

// Functions such as mktime turn 31 February into 3 March without an error, so the day has to be
// checked against its month. 2021 is no leap year, which makes 29 February invalid too.
TEST(KRVO10Catalog_Networker, ADayItsMonthDoesNotHaveIsNoDate) {
  CatalogStandin standin;
  vtest::RunResult r = standin.Run("KRVO10Catalog_Networker", kVolume,
                                   "1,02/31/2021,full,02/29/2021,10,host\n", {{"TZ", "UTC"}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> images = standin.SentData(155);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(RecordInt(images[0], 4, 8), 0);
  EXPECT_EQ(RecordInt(images[0], 280, 4), 0);
}

TEST(KRVO10Catalog_Networker, ARefusedImageSendsNoFragment) {
  CatalogStandin standin({"--fault", "155:2:1"});
  vtest::RunResult r = standin.Run("KRVO10Catalog_Networker", kVolume, Input());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // All four images are sent, so a refusal does not end the run, yet only one fragment follows
  // them.
  EXPECT_EQ(standin.SentData(155).size(), 4u);
  EXPECT_EQ(standin.SentData(156).size(), 1u);
  EXPECT_NE(r.out.find("hostB,C001.LTO5.VOL001,99,2,"), std::string::npos);
  // The row of the refused image is still printed, but with another result than Request OK.
  EXPECT_EQ(r.out.find("hostB,C001.LTO5.VOL001,99,2,Request OK"), std::string::npos);
}

TEST(KRVO10Catalog_Networker, AFragmentOnAnUnknownVolumeShowsTheExtentCode) {
  CatalogStandin standin;
  vtest::RunResult r =
      standin.Run("KRVO10Catalog_Networker", {"-C", "C001", "-M", "LTO5", "-V", "NOSUCH"}, Input());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Four fragments mean that all four images were accepted, since a refused image sends none. The
  // result in each row is therefore that of the fragment.
  EXPECT_EQ(standin.SentData(156).size(), 4u);
  EXPECT_EQ(r.out.find("Request OK"), std::string::npos) << r.out;
}

// The volume is checked before the input is processed, so even valid records must lead to no
// request at all.
TEST(KRVO10Catalog_Networker, AVolumeThatDoesNotParseEndsBeforeAnyRecord) {
  struct Case {
    const char* volume;
  } cases[] = {{"VOL#1"}, {"#comment"}};
  for (const Case& c : cases) {
    CatalogStandin standin;
    vtest::RunResult r = standin.Run("KRVO10Catalog_Networker",
                                     {"-C", "C001", "-M", "LTO5", "-V", c.volume}, Input());
    EXPECT_EQ(r.exitCode, 1) << c.volume << r.err;
    EXPECT_EQ(standin.SentData(155).size(), 0u) << c.volume;
    EXPECT_EQ(r.err.find("Processing Volume"), std::string::npos) << c.volume;
    EXPECT_TRUE(LoggedAsError(r.err, "Catalog run failed before any entry was processed"))
        << c.volume << r.err;
  }
}

// A refused logon ends the run with 1 like a complete one, so the log tells them apart.
TEST(KRVO10Catalog_Networker, ARefusedLogonIsLoggedAtLevelZero) {
  CatalogStandin standin({"--fault", "33:23"});
  vtest::RunResult r = standin.Run("KRVO10Catalog_Networker", kVolume, Input());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(LoggedAsError(r.err, "Catalog run failed before any entry was processed")) << r.err;
  // No image may be sent without a logon, though the input holds valid records.
  EXPECT_EQ(standin.SentData(155).size(), 0u);
}
