// KRVO10ListClients against the stand-in: order, range selection, names and addresses.
#include <gtest/gtest.h>

#include <string>

#include "ReportRunSupport.h"

namespace {

// Times: 2024-01-02 and 2024-03-05, 12:00 UTC.
constexpr const char* kClients = R"(
clients = (
  { program = 34; user = "batch"; time = 1704196800; address = 0x070200C0; connections = 9;
    reserved = ( { at = 4; hex = "00112233445566FF"; } ); },
  { program = 999; user = "ops"; time = 1709640000; address = 0x0100007F; connections = 1; },
  { program = 34; user = "night"; time = 1709640000; address = 0x0100007F; connections = 2; },
  { program = 27; user = "batch"; time = 1709640000; address = 0x070200C0; connections = 4; }
);
)";

}  // namespace

TEST(KRVO10ListClients, ListsSortedAndSelected) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-users.cfg", kClients));
  vtest::RunResult r = run.Run("KRVO10ListClients", {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Seq.,Product,MACID,Count,Last User,Last Date,IP,\n"
            "1,KRVO10ListClients,00:00:00:00:00:00:00:00,4,batch,2024-03-05,192.0.2.7,\n"
            "2,KRVO10ListUsage,00:00:00:00:00:00:00:00,2,night,2024-03-05,localhost,\n"
            "3,KRVO10ListUsage,00:11:22:33:44:55:66:ff,9,batch,2024-01-02,192.0.2.7,\n"
            "4,Undefined Program ID (999),00:00:00:00:00:00:00:00,1,ops,2024-03-05,localhost,\n\n");
  EXPECT_NE(r.err.find("Program ended with (RC=0)"), std::string::npos);

  // With a range only the records last used in it, numbered without gaps.
  r = run.Run("KRVO10ListClients", {"-R", "2024-03-01:2024-03-31"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Row 3 of the full list drops out, so the undefined program moves up from 4 to 3.
  EXPECT_TRUE(HoldsInOrder(r.out, {"1,KRVO10ListClients,", "\n2,KRVO10ListUsage,", ",night,",
                                   "\n3,Undefined Program ID (999),"}))
      << r.out;
  // The ordered search tolerates other text between its pieces, so the absence of the record from
  // January needs its own check.
  EXPECT_EQ(r.out.find(",9,batch,"), std::string::npos);
}

// A registration before any logon has no last user: its cell stays empty and the date and
// address keep their columns.
TEST(KRVO10ListClients, EmptyLastUserKeepsItsColumn) {
  ReportRun run;
  // The record leaves out the user entirely, unlike those in kClients.
  ASSERT_TRUE(run.Start("reports-users.cfg",
                        "clients = ( { program = 34; time = 1704196800; address = 0x070200C0; "
                        "connections = 1; } );"));
  vtest::RunResult r = run.Run("KRVO10ListClients", {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Seq.,Product,MACID,Count,Last User,Last Date,IP,\n"
            "1,KRVO10ListUsage,00:00:00:00:00:00:00:00,1,,2024-01-02,192.0.2.7,\n\n");
  // CSV keeps an empty cell visible through its commas. In text format only padding holds the
  // column, so the same record is run again.
  r = run.Run("KRVO10ListClients", {}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The caption line and the row put "Last Date" and the date at the same position.
  const size_t caption = r.out.find("Last Date");
  const size_t date = r.out.find("2024-01-02");
  ASSERT_NE(caption, std::string::npos) << r.out;
  ASSERT_NE(date, std::string::npos) << r.out;
  // Subtracting the position of the preceding newline turns each offset into a column within its
  // line. If the caption stood on the first line, rfind would return npos and the unsigned
  // subtraction would wrap to offset + 1, which is still the right column.
  EXPECT_EQ(caption - r.out.rfind('\n', caption), date - r.out.rfind('\n', date)) << r.out;
}

TEST(KRVO10ListClients, CountWiderThanItsColumnIsShownWhole) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-users.cfg",
                        "clients = ( { program = 34; user = \"batch\"; time = 1704196800; "
                        "address = 0x0100007F; connections = 100000; } );"));
  const vtest::RunResult r = run.Run("KRVO10ListClients", {}, {{"KRVOREPORTFORMAT", "TEXT"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The blanks on both sides show that all six digits are printed and that the user name is still
  // separated from them.
  EXPECT_NE(r.out.find(" 100000 batch "), std::string::npos) << r.out;
}

TEST(KRVO10ListClients, RefusedListEndsWithOne) {
  ReportRun run;
  // The fault makes the server refuse the list request although the records are loaded, so the
  // missing rows come from the refusal and not from an empty list.
  ASSERT_TRUE(run.Start("reports-users.cfg", kClients, {"--fault", "106:40"}));
  const vtest::RunResult r = run.Run("KRVO10ListClients", {});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Client List Failed: "), std::string::npos) << r.err;
  // Not even the caption is written, so a refused list cannot be mistaken for one without clients.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
}
