// Statistics sections of a fixture: their record bytes, the round trip, refused entries.
#include <gtest/gtest.h>

#include "Harness.h"
#include "StandinFixture.h"

namespace standin {
namespace {

// Loads one entry for each of five statistics sections and checks the bytes of the resulting
// records, then dumps and reloads them and expects equal statistics. Records are kept by section
// name as byte strings, with key fields in front in the sections checked here for usage and moves.
// A second test feeds the loader four bad entries.
constexpr const char* kText = R"(
volumeUsage = ( { usageKey = 7; time = 1704153600; score = 200; } );
repositoryUsage = ( { customer = "C1"; media = "M1"; repository = "LIB1"; day = 19724; samples = 3; low = 8; high = 12; sum = 30; } );
repositoryMoves = ( { customer = "C1"; media = "M1"; date = "2024-01-02"; from = "LIB1"; to = "VLT1"; duration = 600; hour3 = 2; } );
clients = ( { program = 34; user = "batch"; connections = 9; reserved = ( { at = 4; hex = "0011223344550000"; } ); } );
outages = ( { start = 10; end = 500; } );
)";

TEST(StandinStatistics, RecordsKeepKeyAndLayout) {
  State st;
  std::string error;
  ASSERT_TRUE(LoadFixtureText(kText, st, error)) << error;
  const auto& s = st.statistics.sections;
  ASSERT_EQ(s.at("volumeUsage").size(), 1u);
  const Bytes& use = s.at("volumeUsage")[0];
  // A four-byte usage key, then 316 bytes of record; the offsets below add 4 to skip the key.
  EXPECT_EQ(use.size(), 4u + 316u);
  EXPECT_EQ(GetLE32(use.data()), 7u);
  EXPECT_EQ(GetLE32(use.data() + 4 + 32), 1704153600u);
  // The score is one byte: 200 read as a signed value is 200 - 256 = -56.
  EXPECT_EQ(static_cast<int8_t>(use[4 + 48]), -56);
  const Bytes& moves = s.at("repositoryMoves")[0];
  // Customer and media take bytes 0 to 7 and the packed date 8 to 11, so the record proper starts
  // at 12.
  EXPECT_EQ(GetLE32(moves.data() + 8), PackDate(2024, 1, 2));
  EXPECT_EQ(GetText(moves.data() + 12 + 16, 4), "LIB1");
  // hour3 lies 3 * 4 bytes past offset 36.
  EXPECT_EQ(GetLE32(moves.data() + 12 + 36 + 12), 2u);
  const Bytes& client = s.at("clients")[0];
  EXPECT_EQ(client.size(), 184u);
  // The reserved bytes start at 4 with 0x00, so 0x11 lands at 5.
  EXPECT_EQ(client[5], 0x11);
  EXPECT_EQ(GetLE32(client.data() + 84), 9u);

  vtest::TempDir dir;
  ASSERT_TRUE(DumpFixture(st, dir.File("dump.cfg"), error)) << error;
  State again;
  ASSERT_TRUE(LoadFixture(dir.File("dump.cfg"), again, error)) << error;
  EXPECT_EQ(again.statistics, st.statistics);
}

TEST(StandinStatistics, BadEntriesAreRefused) {
  // An unknown setting, a section that is a group and not a list, a seven-letter customer where
  // four fit, and month 13.
  for (const char* text : {"outages = ( { begin = 1; } );", "outages = { start = 1; };",
                           "repositoryUsage = ( { customer = \"TOOLONG\"; } );",
                           "repositoryMoves = ( { date = \"2024-13-01\"; } );"}) {
    State st;
    std::string error;
    EXPECT_FALSE(LoadFixtureText(text, st, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace standin
