// The statistics processor end to end: statistics file and charge script in, XML out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"

using namespace vtest;

namespace {

// One fixed-column record: kind in column 0, then (column, text) pairs.
std::string Record(char kind, const std::vector<std::pair<size_t, std::string>>& fields) {
  // The blanks keep unset columns empty, and replace overwrites in place, so every field stays at
  // its column. Fields are applied in order: a text longer than its field spills into the next one
  // unless a later pair covers it. A column beyond the end of the line would make replace throw.
  std::string line(40, ' ');
  line[0] = kind;
  for (const auto& [column, text] : fields) line.replace(column, text.size(), text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Trailing blanks are dropped, so a record ends with its last field: Record('C', {{1, "AB"}})
  // gives "CAB" and a newline.
  return line + "\n";
}

// Right-aligned in six columns, so 5 becomes five blanks and a 5. Six digits fill the field
// exactly, as the 100000 of the large total does; more would run past it.
std::string Count(unsigned n) {
  char text[8];
  snprintf(text, sizeof text, "%6u", n);
  return text;
}

// S records feed the real figures and H records the slot figures of a media and repository pair.
// The flag in column 9 must be "1" for an S record to count; "0" makes the program pass over it.
std::string Storage(char kind, const std::string& media, const std::string& repository,
                    unsigned count, const char* flag = "1") {
  return Record(kind, {{1, media}, {5, repository}, {9, flag}, {17, Count(count)}});
}
std::string Inventory(const std::string& media, unsigned count) {
  return Record('I', {{1, media}, {5, "1"}, {13, Count(count)}});
}
// The category is zero-padded to six columns, 23 to 28, directly before the count: Journal(12, 2)
// writes 000012 and then the 2 right-aligned in columns 29 to 34.
std::string Journal(unsigned category, unsigned count) {
  char text[8];
  snprintf(text, sizeof text, "%06u", category);
  return Record('J', {{23, text}, {29, Count(count)}});
}

// The exact text of one charge, tabs and newlines included, because most tests compare the whole
// output. Values go in as given: a caller expecting escaped text passes it escaped, and the total
// is stated, not worked out from count and cost.
std::string Element(const std::string& customer, const std::string& code,
                    const std::string& description, const std::string& count,
                    const std::string& cost, const std::string& total) {
  return "\t<item>\n\t\t<customer>" + customer + "</customer>\n\t\t<itemcode>" + code +
         "</itemcode>\n\t\t<description>" + description + "</description>\n\t\t<count>" + count +
         "</count>\n\t\t<cost>" + cost + "</cost>\n\t\t<total>" + total + "</total>\n\t</item>\n";
}

// Inputs of one run. Set script and statistics before calling Run; other files, such as maps and
// append files, go into the same dir.
struct Stats {
  TempDir dir;
  std::string script;
  std::string statistics;

  // Writes both files anew on every call, so a test can change them or pass other arguments and
  // run again.
  RunResult Run(std::vector<std::string> args = {}) {
    WriteFile(dir.File("charges.vmsdef"), script);
    WriteFile(dir.File("stats.txt"), statistics);
    // The test's own arguments follow these. With -N the output holds the charges alone, without
    // XML declaration or root element, so it can be compared directly with Element texts.
    args.insert(args.begin(),
                {"-c", dir.File("charges.vmsdef"), "-i", dir.File("stats.txt"), "-N"});
    RunOptions o;
    o.args = args;
    // Keeps settings of the machine running the tests from reaching the program.
    o.unsetEnv = {"KRVOVARFILE", "KRVOSTDERRDIR", "KRVOSLACKURL"};
    return RunProgram("KRVO10LogStatsProcess", o);
  }
};

// The five numbers are Round-Up, Minimum, Threshold, Cap and Model, in that order. The price is
// passed as text so that tests can also hand over malformed ones such as "2.50" or "ten".
std::string InventoryItem(const std::string& numbers, const std::string& cents,
                          const std::string& customerFilter = "*") {
  return "ADDINVENTORYCHARGEITEM(\"*\",\"" + customerFilter + "\",\"*\"," + numbers +
         ",\"C1\",\"INV\",\"Inventory\",\"" + cents + "\",FALSE);\n";
}

}  // namespace

TEST(KRVO10LogStatsProcess, ReadsRecordsIntoTablesAndDumpsThem) {
  Stats s;
  s.script = "";
  // For LTO1 in LIB1 the samples 5 and 9 add up to 14 with high 9 and low 5, and the H record sets
  // all three slot figures to 4. The S record for LIB3 and the second M record carry flag 0, so
  // two storage entries remain and the movements stay at 3, not 11. Category 12 gets 2 + 6 = 8.
  s.statistics = Record('C', {{1, "AB"}}) + Storage('S', "LTO1", "LIB1", 5) +
                 Storage('S', "LTO1", "LIB1", 9) + Storage('H', "LTO1", "LIB1", 4) +
                 Storage('S', "LTO1", "LIB3", 7, "0") + Storage('H', "DLT", "LIB2", 6) +
                 Record('M', {{1, "LTO1"}, {5, "OFFS"}, {9, "LIB1"}, {13, "1"}, {21, Count(3)}}) +
                 Record('M', {{1, "LTO1"}, {5, "OFFS"}, {9, "LIB1"}, {13, "0"}, {21, Count(8)}}) +
                 Inventory("LTO1", 11) + Journal(12, 2) + Journal(12, 6) + Journal(3, 1) +
                 "Zunknown\n";
  RunResult r = s.Run();
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // An empty script charges nothing, and the tables go to the error stream, so standard output
  // stays empty.
  EXPECT_EQ(r.out, "");
  for (const char* line :
       {"Printing Storage Statistics: 2 items in table", "Media Type(DLT)",
        // An H record first leaves the real low at the largest value until an S sample comes.
        "(2) Real Low Water Mark=4294967295", "(5) Slot Low Water Mark=6", "Media Type(LTO1)\n",
        "\tRepository(LIB1)", "(0) Real Storage Days=14", "(1) Real High Water Mark=9",
        "(2) Real Low Water Mark=5", "(3) Slot Storage Days=4", "(4) Slot High Water Mark=4",
        "(5) Slot Low Water Mark=4", "Printing Move Statistics: 1 items in table",
        "\tFrom Repository(LIB1)", "\tTo Repository(OFFS)", "(0) Total Movements=3",
        "Printing Journal Statistics: 2 items in table", "\tCategory(00003)", "\tCategory(00012)",
        "(0) Journal Total=8", "(1) Journal High Water Mark=6", "(2) Journal Low Water Mark=2",
        "Printing Inventory Statistics: 1 items in table", "(0) Real Inventory Days=11",
        "Unsupported record: Zunknown", "Setting $CUSTOMER variable to: AB"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find("Repository(LIB3)"), std::string::npos) << "S with flag 0 was counted";
  // The search above ignores order, so it is checked here. Category 12 comes first in the input
  // but 3 is printed first: the table is listed by category, not by arrival.
  EXPECT_LT(r.err.find("Category(00003)"), r.err.find("Category(00012)"));
  EXPECT_LT(r.err.find("Printing Journal"), r.err.find("Printing Inventory"));
  // A normal run ends without the closing lines.
  EXPECT_EQ(r.err.find("CRC values"), std::string::npos);
}

// Text of the statistics and map files reaches the log with its control characters escaped,
// so a record can neither colour the log nor forge a line of its own.
TEST(KRVO10LogStatsProcess, LogsFileTextEscaped) {
  Stats s;
  s.script = "";
  WriteFile(s.dir.File("names.map"), "*=Name\x1b[0m\r\n");
  WriteFile(s.dir.File("packages.map"), "*\tGold\x07Pack\n");
  // The customer is written as two literals because a hex escape takes every hex digit that
  // follows; in one literal the B would become part of the escape.
  s.statistics =
      Record('C', {{1,
                    "A\x1b"
                    "B"}}) +
      Storage('S', "L\x1bT", "R\rP", 5) +
      Record('M', {{1, "L\x1bT"}, {5, "T\x01O"}, {9, "F\x02R"}, {13, "1"}, {21, Count(3)}}) +
      "X\x1b[31mred\rQVM000N-00:00:00 forged line\n";
  RunResult r = s.Run({"-M", s.dir.File("names.map"), "-P", s.dir.File("packages.map")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"Setting $CUSTOMER variable to: A\\x1bB", "Setting $CUSTOMER2 variable to: Name\\x1b[0m",
        "Package set to: Gold\\x07Pack", "Media Type(L\\x1bT)", "\tRepository(R\\rP)",
        "\tFrom Repository(F\\x02R)", "\tTo Repository(T\\x01O)",
        "Unsupported record: X\\x1b[31mred\\rQVM000N-00:00:00 forged line"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  // Finding the escaped form does not rule out that the raw byte was logged as well, so none of
  // these characters may occur anywhere in the log. The \r matters as much as the escape
  // character: on a terminal, the text after it would start at the left edge like a new line.
  for (char c : {'\x1b', '\r', '\x01', '\x02', '\x07'})
    EXPECT_EQ(r.err.find(c), std::string::npos) << static_cast<int>(c);
}

TEST(KRVO10LogStatsProcess, CalculatesCharges) {
  // Round-Up, Minimum, Threshold, Cap, Model as the script gives them.
  struct Case {
    const char* name;
    unsigned units;
    std::string numbers;
    std::string cents;
    // Worked through: 7 rounded up to a multiple of 5 is 10, at 2.50 each 25.00, while 10 is
    // already a multiple and stays. 12 units pass the threshold of 5, and with a minimum of 20 and
    // a cap of 10 the cap wins, giving 10. 4 units at a threshold of 4 charge nothing, so the
    // count has to exceed it. 100000 units at 100000 cents make 10000000000 cents, more than 32
    // bits hold.
    std::string expected;  // empty: no element
  } cases[] = {
      {"round up", 7, "5,0,0,0,0", "250", Element("C1", "INV", "Inventory", "10", "2.50", "25.00")},
      {"minimum, threshold, cap", 12, "0,20,5,10,0", "100",
       Element("C1", "INV", "Inventory", "10", "1.00", "10.00")},
      {"at threshold", 4, "0,0,4,0,0", "100", ""},
      {"exact multiple", 10, "5,0,0,0,0", "1",
       Element("C1", "INV", "Inventory", "10", "0.01", "0.10")},
      {"high water model", 9, "0,0,0,0,1", "100",
       Element("C1", "INV", "Inventory", "9", "1.00", "9.00")},
      // The total does not wrap at 32 bits.
      {"large total", 100000, "0,0,0,0,0", "100000",
       Element("C1", "INV", "Inventory", "100000", "1000.00", "100000000.00")},
  };
  for (const Case& c : cases) {
    Stats s;
    s.script = InventoryItem(c.numbers, c.cents);
    s.statistics = Inventory("LTO1", c.units);
    RunResult r = s.Run();
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    // Compares the whole output, so an empty expectation means that no element at all was written.
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
}

// Both items match the LTO1 entry in LIB1. With FALSE the first item keeps it, and the second
// finds only DLT in LIB2, with 1 slot day. With TRUE the entry stays open to later items, and the
// second charges 2 + 1 = 3. The first item charges 5 either way.
TEST(KRVO10LogStatsProcess, ContinueFlagSharesEntries) {
  for (const char* continueFlag : {"FALSE", "TRUE"}) {
    Stats s;
    // The fifth number selects the figure to charge, numbered as in the printed tables: model 0
    // takes the real storage days from the S records, model 3 the slot storage days from the H
    // records.
    s.script = std::string(
                   "ADDSTORAGECHARGEITEM(\"*\",\"*\",\"LTO*\",\"*\",0,0,0,0,0,\"C\",\"A\","
                   "\"first\",\"100\",") +
               continueFlag + ");\n" +
               "ADDSTORAGECHARGEITEM(\"*\",\"*\",\"*\",\"LIB?\",0,0,0,0,3,\"C\",\"B\",\"second\","
               "\"100\",FALSE);\n";
    s.statistics = Storage('S', "LTO1", "LIB1", 5) + Storage('H', "LTO1", "LIB1", 2) +
                   Storage('S', "DLT", "LIB2", 3) + Storage('H', "DLT", "LIB2", 1);
    RunResult r = s.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string second = std::string(continueFlag) == "TRUE" ? "3" : "1";
    EXPECT_EQ(r.out, Element("C", "A", "first", "5", "1.00", "5.00") +
                         Element("C", "B", "second", second, "1.00", second + ".00"))
        << continueFlag;
  }
}

// A category of six digits is matched whole, not by its first five.
TEST(KRVO10LogStatsProcess, MatchesSixDigitCategoriesWhole) {
  Stats s;
  s.script =
      "ADDJOURNALCHARGEITEM(\"*\",\"*\",\"123456\",0,0,0,0,0,\"C\",\"J6\",\"six\",\"100\",FALSE);\n"
      "ADDJOURNALCHARGEITEM(\"*\",\"*\",\"12345\",0,0,0,0,0,\"C\",\"J5\",\"five\",\"100\",FALSE);"
      "\n";
  // 123457 shares its first five digits with both filters but equals neither, so its count of 4
  // must not show up in any total.
  s.statistics = Journal(12345, 1) + Journal(123456, 2) + Journal(123457, 4);
  RunResult r = s.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Elements follow the order of the script: J6 comes first although category 12345 is first in
  // the statistics.
  EXPECT_EQ(r.out, Element("C", "J6", "six", "2", "1.00", "2.00") +
                       Element("C", "J5", "five", "1", "1.00", "1.00"));
}

TEST(KRVO10LogStatsProcess, MatchesEveryKindOfFilter) {
  Stats s;
  // Movement items name the origin before the destination, the reverse of the record's columns.
  // The second item has the two swapped and so must find nothing. "?*" asks for at least one
  // character, which the empty customer does not have.
  s.script =
      "ADDMOVEMENTCHARGEITEM(\"*\",\"*\",\"*\",\"LIB1\",\"OFFS\",0,0,0,0,0,\"C\",\"MV\",\"out\","
      "\"100\",FALSE);\n"
      "ADDMOVEMENTCHARGEITEM(\"*\",\"*\",\"*\",\"OFFS\",\"LIB1\",0,0,0,0,0,\"C\",\"BK\",\"back\","
      "\"100\",FALSE);\n"
      "ADDJOURNALCHARGEITEM(\"*\",\"*\",\"000*\",0,0,0,0,0,\"C\",\"J\",\"journal\",\"100\",FALSE);"
      "\n"
      "ADDINVENTORYCHARGEITEM(\"*\",\"?*\",\"*\",0,0,0,0,0,\"C\",\"I\",\"named\",\"100\",FALSE);\n";
  // Categories are matched as five digits: "000*" takes 00000 to 00099.
  // Columns 5-8 hold the destination, 9-12 the origin; no C record leaves the customer empty.
  s.statistics = Record('M', {{1, "LTO1"}, {5, "OFFS"}, {9, "LIB1"}, {13, "1"}, {21, Count(3)}}) +
                 Journal(0, 1) + Journal(99, 2) + Journal(999, 4) + Journal(1000, 8) +
                 Inventory("LTO1", 2);
  RunResult r = s.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The journal count is 1 + 2 from categories 0 and 99; 999 and 1000 read as 00999 and 01000 and
  // fall outside "000*". Neither the swapped movement nor the inventory item for named customers
  // appears.
  EXPECT_EQ(r.out, Element("C", "MV", "out", "3", "1.00", "3.00") +
                       Element("C", "J", "journal", "3", "1.00", "3.00"));
  EXPECT_NE(r.err.find("Setting $CUSTOMER variable to: \n"), std::string::npos) << r.err;
}

TEST(KRVO10LogStatsProcess, MapFilesVariablesAndAppendFiles) {
  Stats s;
  // For customer ABC the commented line is skipped, B* does not match, and A* gives "Alpha Corp"
  // with the blanks around it removed. The first match wins, so the catch-all after it is not
  // reached.
  WriteFile(s.dir.File("names.map"), "# A*=Commented Out\nB*=Beta\nA*=  Alpha Corp \n*=Other\n");
  WriteFile(s.dir.File("packages.map"), "ABC\tGOLD\n");
  WriteFile(s.dir.File("gold.xml"), "<gold>$CUSTOMER2</gold>");
  WriteFile(s.dir.File("silver.xml"), "<silver/>");
  // The package map gives ABC the package GOLD, so of each pair only the G* item and the GOLD file
  // apply. The S* item and the SILVER file accept every customer, which leaves the package filter
  // alone to keep them out.
  s.script =
      "ADDSTORAGECHARGEITEM(\"G*\",\"ABC\",\"*\",\"*\",0,0,0,0,0,\"$CUSTOMER\",\"S\",\"For "
      "$CUSTOMER2\",\"100\",FALSE);\n"
      "ADDSTORAGECHARGEITEM(\"S*\",\"*\",\"*\",\"*\",0,0,0,0,0,\"$CUSTOMER\",\"X\",\"silver\","
      "\"100\",FALSE);\n"
      "ADDAPPENDFILE(\"GOLD\",\"A*\",\"" +
      s.dir.File("gold.xml") +
      "\");\n"
      "ADDAPPENDFILE(\"SILVER\",\"*\",\"" +
      s.dir.File("silver.xml") + "\");\n";
  s.statistics = Record('C', {{1, "ABC"}}) + Storage('S', "LTO1", "LIB1", 2);

  RunResult r = s.Run({"-M", s.dir.File("names.map"), "-P", s.dir.File("packages.map")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Append files come after the charges, with their variables filled in. The newline at the end is
  // added by the program, as gold.xml has none.
  EXPECT_EQ(r.out, Element("ABC", "S", "For Alpha Corp", "2", "1.00", "2.00") +
                       "<gold>Alpha Corp</gold>\n");
  EXPECT_NE(r.err.find("Setting $CUSTOMER2 variable to: Alpha Corp"), std::string::npos);
  EXPECT_NE(r.err.find("Package set to: GOLD"), std::string::npos);

  // No pattern here fits ABC, and the package map does not exist. Neither ends the run with an
  // error: it only logs that no value was found, and without a package no item or append file of
  // the script matches.
  WriteFile(s.dir.File("none.map"), "# only comments\n\nZ*=Zeta\n");
  r = s.Run({"-M", s.dir.File("none.map"), "-P", s.dir.File("missing.map")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("No value for $CUSTOMER2 found"), std::string::npos);
  EXPECT_NE(r.err.find("No value for Package found"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST(KRVO10LogStatsProcess, PreambleAndStyleSheet) {
  Stats s;
  s.script = InventoryItem("0,0,0,0,0", "100");
  s.statistics = Inventory("LTO1", 1);
  // The files are written by hand because Stats::Run passes -N, which would suppress the very
  // lines this test is about.
  WriteFile(s.dir.File("charges.vmsdef"), s.script);
  WriteFile(s.dir.File("stats.txt"), s.statistics);
  RunOptions o;
  o.args = {"-c", s.dir.File("charges.vmsdef"), "-i", s.dir.File("stats.txt"), "-X", "my.xslt"};
  o.unsetEnv = {"KRVOVARFILE", "KRVOSTDERRDIR"};
  RunResult r = RunProgram("KRVO10LogStatsProcess", o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<?xml-stylesheet type=\"text/xsl\" href=\"my.xslt\"?>\n<vellamorn_data>\n" +
                Element("C1", "INV", "Inventory", "1", "1.00", "1.00") + "</vellamorn_data>\n");
}

TEST(KRVO10LogStatsProcess, ListsTheLanguageWithoutReadingInput) {
  RunOptions o;
  // Neither path exists, so the exit code of 0 shows that -l opens neither file.
  o.args = {"-l", "-i", "/nonexistent/stats", "-c", "/nonexistent/script"};
  RunResult r = RunProgram("KRVO10LogStatsProcess", o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The texts must match the program's output letter for letter, odd spelling included. 15 is the
  // argument count of ADDMOVEMENTCHARGEITEM, the only item with both an origin and a destination.
  // The CRC lines, absent from a normal run, do appear here.
  for (const char* name :
       {"Function(ADDAPPENDFILE)", "Function(ADDINVENTORYCHARGEITEM)",
        "Function(ADDJOURNALCHARGEITEM)", "Function(ADDMOVEMENTCHARGEITEM)",
        "Function(ADDSTORAGECHARGEITEM)", "Description(Cost Override (in cents))",
        "Expected Argumenets(15)", "CRC values"}) {
    EXPECT_NE(r.err.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(r.err.find("Vellamorn Statistics File"), std::string::npos);
}

// Model numbers are checked per kind of item: the storage table numbers its figures 0 to 5, so 6
// is refused there, while for inventory 3 is already too high.
TEST(KRVO10LogStatsProcess, FailuresEndWithOne) {
  TempDir dir;
  // One byte more than the 10239 an append file may have.
  WriteFile(dir.File("big.xml"), std::string(10240, 'x'));
  struct Case {
    const char* name;
    std::string script;
    // False points -i at a file that is never written; the script of that case is valid, so the
    // missing input alone causes the failure.
    bool input;
    const char* message;
  } cases[] = {
      {"storage model 6",
       "ADDSTORAGECHARGEITEM(\"*\",\"*\",\"*\",\"*\",0,0,0,0,6,\"C\",\"A\",\"d\",\"1\",FALSE);\n",
       true, "Config File Error: Invalid Argument (Line 1)"},
      {"inventory model 3", InventoryItem("0,0,0,0,3", "1"), true, "Invalid Argument"},
      {"negative model", InventoryItem("0,0,0,0,-1", "1"), true, "Invalid Argument"},
      // Negative counts and prices that are not whole cents are refused, not read as others.
      {"negative round-up", InventoryItem("-5,0,0,0,0", "1"), true, "Invalid Argument (Line 1)"},
      {"negative minimum", InventoryItem("0,-1,0,0,0", "1"), true, "Invalid Argument (Line 1)"},
      {"negative threshold", InventoryItem("0,0,-1,0,0", "1"), true, "Invalid Argument (Line 1)"},
      {"negative cap", InventoryItem("0,0,0,-2,0", "1"), true, "Invalid Argument (Line 1)"},
      {"cost with a decimal point", InventoryItem("0,0,0,0,0", "2.50"), true,
       "Cost Override (in cents) must be a whole number of cents (2.50)"},
      {"negative cost", InventoryItem("0,0,0,0,0", "-100"), true, "whole number of cents (-100)"},
      {"cost not a number", InventoryItem("0,0,0,0,0", "ten"), true, "whole number of cents (ten)"},
      {"missing append file", "ADDAPPENDFILE(\"*\",\"*\",\"" + dir.File("none.xml") + "\");\n",
       true, "Invalid Argument"},
      {"append file too large", "ADDAPPENDFILE(\"*\",\"*\",\"" + dir.File("big.xml") + "\");\n",
       true, "is larger than 10239 bytes"},
      {"unknown function", "ADDNOTHING(1);\n", true, "Invalid Function"},
      {"missing input", InventoryItem("0,0,0,0,0", "1"), false, "Vellamorn Statistics File"},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("charges.vmsdef"), c.script);
    RunOptions o;
    o.args = {"-c", dir.File("charges.vmsdef"), "-i",
              c.input ? dir.File("stats.txt") : dir.File("absent.txt")};
    WriteFile(dir.File("stats.txt"), Inventory("LTO1", 1));
    o.unsetEnv = {"KRVOVARFILE", "KRVOSTDERRDIR"};
    RunResult r = RunProgram("KRVO10LogStatsProcess", o);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // A failed run must leave standard output empty, so no partial charges can be taken for a
    // complete result.
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Texts of the script, map values and environment values are element text: escaped, as UTF-8.
TEST(KRVO10LogStatsProcess, XmlTextIsEscapedAndParses) {
  Stats s;
  // The é is a single byte, e9, here and has to come out as the two UTF-8 bytes c3 a9.
  WriteFile(s.dir.File("names.map"), "A*=Smith & Sons <Caf\xe9>\n");
  WriteFile(s.dir.File("extra.xml"), "<note>$CUSTOMER2 %STATS_NOTE</note>");
  // Backquotes stand for double quotes inside a script text, which is itself delimited by double
  // quotes; `q` therefore comes out as &quot;q&quot;.
  s.script =
      "ADDINVENTORYCHARGEITEM(\"*\",\"*\",\"*\",0,0,0,0,0,\"C&1\",\"<I>\","
      "\"Tom & Jerry `q` 'a' for $CUSTOMER2\",\"100\",FALSE);\n"
      "ADDAPPENDFILE(\"*\",\"*\",\"" +
      s.dir.File("extra.xml") + "\");\n";
  s.statistics = Record('C', {{1, "ABC"}}) + Inventory("LTO1", 1);
  WriteFile(s.dir.File("charges.vmsdef"), s.script);
  WriteFile(s.dir.File("stats.txt"), s.statistics);
  // Leaves out -N so that the output is a complete document with one root element, which the
  // parser below needs.
  RunOptions o;
  // The style sheet name holds a quote, which would end the href value, and ?>, which would end
  // the processing instruction, unless both are escaped.
  o.args = {"-c", s.dir.File("charges.vmsdef"), "-i", s.dir.File("stats.txt"),
            "-M", s.dir.File("names.map"),      "-X", "my\"style?>&.xslt"};
  o.env = {{"STATS_NOTE", "a<b"}};
  o.unsetEnv = {"KRVOVARFILE", "KRVOSTDERRDIR", "KRVOSLACKURL"};
  RunResult r = RunProgram("KRVO10LogStatsProcess", o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(Element("C&amp;1", "&lt;I&gt;",
                               "Tom &amp; Jerry &quot;q&quot; &apos;a&apos; for Smith &amp; Sons "
                               "&lt;Caf\xc3\xa9&gt;",
                               "1", "1.00", "1.00")),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("<?xml-stylesheet type=\"text/xsl\" href=\"my&quot;style?&gt;&amp;.xslt\"?>\n"),
      std::string::npos)
      << r.out;
  // Only the substituted values are escaped. The note tags belong to the append file and pass
  // through as markup, while the < from STATS_NOTE becomes &lt;.
  EXPECT_NE(r.out.find("<note>Smith &amp; Sons &lt;Caf\xc3\xa9&gt; a&lt;b</note>"),
            std::string::npos)
      << r.out;
  const std::string xml = s.dir.File("out.xml");
  WriteFile(xml, r.out);
  RunOptions lint;
  lint.args = {"--noout", xml};
  RunResult check = RunProgram("xmllint", lint);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // xmllint prints warnings to the error stream even when it ends with 0, so that has to be empty
  // too.
  EXPECT_EQ(check.err, "");
}
