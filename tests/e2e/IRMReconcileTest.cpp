// KRVO10IRM_Reconcile against the stand-in: inventory lines in, scan-file lines out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ListingSupport.h"

using vtest::Has;

namespace {

// An inventory line with the account at column 0, the serial at 7, the in date at 163 and the
// out date at 209; a date of "" leaves its columns blank.
std::string InventoryLine(const std::string& account, const std::string& serial,
                          const std::string& in, const std::string& out) {
  // The line starts as 230 blanks, and each replace puts in as many characters as it takes out, so
  // later columns never shift. A six-character account fills columns 0 to 5 and leaves column 6
  // blank before the serial; an eight-digit out date ends at column 216. An empty date replaces
  // nothing.
  std::string line(230, ' ');
  line.replace(0, account.size(), account);
  line.replace(7, serial.size(), serial);
  line.replace(163, in.size(), in);
  line.replace(209, out.size(), out);
  return line + "\n";
}

// The lines between the scan file's four header lines and its three footer lines.
std::vector<std::string> Body(const std::string& out) {
  std::vector<std::string> lines = listing::Lines(out);
  // Four header and three footer lines make 7. With fewer, the two iterators could cross, so a
  // marker comes back that matches no expected body. Exactly 7 lines give an empty body, which is
  // how a valid file without volumes differs from no file.
  if (lines.size() < 7) return {"<no scan file>"};
  return std::vector<std::string>(lines.begin() + 4, lines.end() - 3);
}

class IRMReconcileTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& arguments = {}) {
    standin_ = std::make_unique<vtest::Standin>();
    ASSERT_TRUE(standin_->Start("irm-reconcile.cfg", "", arguments));
  }
  vtest::RunResult Run(std::vector<std::string> args, const std::string& input) {
    // The default map goes in front, so a case that brings its own -m places it later on the
    // command line, as the missing map case does.
    args.insert(args.begin(), {"-m", vtest::FixturePath("irm-reconcile-customers.map")});
    vtest::RunOptions o;
    o.args = args;
    // The time zone is fixed so that no result depends on the zone of the machine that runs the
    // tests.
    o.env = {{"TZ", "UTC"}};
    o.stdinData = input;
    return standin_->Run("KRVO10IRM_Reconcile", o);
  }
  std::unique_ptr<vtest::Standin> standin_;
};

TEST_F(IRMReconcileTest, WritesVolumesHeldAtTheProvider) {
  Start();
  // Records count from 1, and the heading is record 1. The short line without dates is record 10,
  // the two blank lines are 11 and 12, and so Q00001 is record 13, as checked below. The Z00001
  // lines differ only in their dates, which are read day first: 15032021 is 15 March 2021.
  const std::string input = "ACCOUNT VOLSER  (heading)\n" +
                            InventoryLine("000123", "A00001", "01022021", "") +
                            InventoryLine("000123", "NOPE01", "01022021", "") +
                            InventoryLine("004711", "B00001", "01022021", "15012021") +
                            InventoryLine("000000", "A00002", "", "") +
                            InventoryLine("000999", "Z00001", "01022021", "15032021") +
                            InventoryLine("000999", "Z00001", "15032021", "01022021") +
                            InventoryLine("000999", "Z00001", "01022021", "01022021") +
                            InventoryLine("000999", "Z00001", "", "01022021") +
                            "000999 Z00001\r\n"
                            "\r\n   \n" +  // blank lines are no records but keep their numbers
                            InventoryLine("000555", "Q00001", "", "");
  // No -n is given, and the heading is still left out: one line is skipped by default.
  vtest::RunResult r = Run({}, input);
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // A volume that can't be resolved is still written, with whatever part of its name is known:
  // "ACME..NOPE01" lacks the media type, and "A00002" has no customer either. Neither makes the
  // run fail. Account 004711 gives two lines, one for C2 and one for C3.
  EXPECT_EQ(Body(r.out), (std::vector<std::string>{
                             "ACME.LTO5.A00001     # Volume is OK",
                             "ACME..NOPE01         # Unable to resolve Media-ID",
                             "C2.LTO6.B00001       # Volume is OK",
                             "C3.LTO7.B00001       # Volume is OK",
                             "A00002               # Unable to resolve Customer-ID",
                             "C4.LTO5.Z00001       # Volume is OK",
                             "C4.LTO5.Z00001       # Volume is OK",
                             "C4.LTO5.Z00001       # Volume is OK",
                             "Q00001               # Unable to resolve Customer-ID",
                         }));
  EXPECT_TRUE(Has(r.out, "# This Vellamorn-Scan File was produced by KRVO10IRM_Reconcile\n"));
  // The footer counts lines written, not records read: the single B00001 record adds two to the 9,
  // and the Z00001 record with its in date before its out date adds none.
  EXPECT_TRUE(Has(r.out, "# End of Scan-File (9 records produced)\n")) << r.out;
  EXPECT_TRUE(Has(r.err, "Out Date interpreted as: Monday, March 15, 2021"));
  EXPECT_TRUE(Has(r.err, "In Date is before Out Date so the tape is NOT at Iron Mountain"));
  EXPECT_TRUE(Has(r.err, "No In Date is set, this should not happen"));
  EXPECT_TRUE(Has(r.err, "Looking for Iron Mountain Account-ID(0)"));
  EXPECT_TRUE(Has(r.err, "Processing Record 2. Customer-ID(000123), Media-ID(A00001)."));
  EXPECT_TRUE(Has(r.err, "Processing Record 13. Customer-ID(000555), Media-ID(Q00001)."));
  // The run returns without the closing lines.
  EXPECT_FALSE(Has(r.err, "Program Complete"));
  EXPECT_FALSE(Has(r.err, "CRC values"));
}

TEST_F(IRMReconcileTest, OptionsForDatesSkippingAndInclusion) {
  Start();
  // With month first, the first line came in on 15 March after going out on 1 February, so it is
  // listed; the second has the same dates swapped and is not. With day first, 03152021 would need
  // a month 15.
  const std::string twoLines = InventoryLine("000999", "Z00001", "03152021", "02012021") +
                               InventoryLine("004711", "B00001", "02012021", "03152021");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> body;
    const char* message;
  } cases[] = {
      {"US dates",
       {"-U", "-n", "0"},
       twoLines,
       {"C4.LTO5.Z00001       # Volume is OK"},
       "In Date interpreted as: Monday, March 15, 2021"},
      {"n 0 reads the first line; a day-first reading of a US date is no date",
       {"-n", "0"},
       twoLines.substr(0, twoLines.find('\n') + 1),
       {"C4.LTO5.Z00001       # Volume is OK"},
       "In Date is not a valid date (03152021), read as not set"},
      {"a day its month lacks is no date either",
       {"-n", "0"},
       InventoryLine("000999", "Z00001", "30042021", "31042021"),
       {"C4.LTO5.Z00001       # Volume is OK"},
       "Out Date is not a valid date (31042021), read as not set"},
      {"n 1 skips the first line", {"-U"}, twoLines, {}, "Processing Record 2."},
      {"inclusion filter",
       {"-I", "0047*", "-n", "0"},
       InventoryLine("000999", "Z00001", "", "") + InventoryLine("004711", "B00001", "", ""),
       {"C2.LTO6.B00001       # Volume is OK", "C3.LTO7.B00001       # Volume is OK"},
       "Skipping record as account does not match inclusion filter: 000999"},
  };
  // A case that fails doesn't stop the ones after it; SCOPED_TRACE adds its name to the messages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::RunResult r = Run(c.args, c.input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Body(r.out), c.body) << r.out;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
}

TEST_F(IRMReconcileTest, FailuresEndWithOne) {
  // The fault is set up so that the first volume is still resolved and the second is not, which
  // shows that lines before and after a failure are both kept.
  Start({"--fault", "126:44:1"});
  const std::string input =
      InventoryLine("000123", "A00001", "", "") + InventoryLine("000123", "A00002", "", "");
  // A lookup that fails for another reason than an unknown volume makes the file incomplete.
  vtest::RunResult lookup = Run({"-n", "0"}, input);
  EXPECT_EQ(lookup.exitCode, 1) << lookup.err;
  // The failed lookup is written just like an unknown volume, so the file alone doesn't tell the
  // two apart. Only the exit code and the message on standard error do: NOPE01 in the first test
  // ended with 0.
  EXPECT_EQ(Body(lookup.out),
            (std::vector<std::string>{"ACME.LTO5.A00001     # Volume is OK",
                                      "ACME..A00002         # Unable to resolve Media-ID"}));
  EXPECT_TRUE(Has(lookup.err, "1 volume lookups failed so the scan file is incomplete"));

  Start({"--fault", "3:44"});
  vtest::RunResult customers = Run({"-n", "0"}, input);
  EXPECT_EQ(customers.exitCode, 1);
  // The customer list is needed before the first line is written, so not even the header appears.
  EXPECT_EQ(customers.out, "");
  EXPECT_TRUE(Has(customers.err, "Customer List failed: "));

  // Runs that must end before they write anything, so standard output has to be empty, not merely
  // without volumes.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"map file missing", {"-m", "/nonexistent/map"}, "Program ended with (RC=1)"},
      {"skip count not a number",
       {"-n", "x1"},
       "Argument -n must be a decimal number from 0 to 4294967295"},
  };
  for (const Case& c : cases) {
    vtest::RunResult r = Run(c.args, input);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
  }
  vtest::RunOptions o;
  o.stdinData = input;
  vtest::RunAs wrong;
  wrong.password = "wrong";
  vtest::RunResult refused = standin_->Run("KRVO10IRM_Reconcile", o, wrong);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(Has(refused.err, "Program ended with (RC=1)"));
}

}  // namespace
