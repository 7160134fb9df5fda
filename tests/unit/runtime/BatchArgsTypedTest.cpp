/*
 * Checks the table entries made by typed helper functions, which bind an option directly to a
 * number, an optional number, a bit, a date range or a switch. Each test replaces a row of the
 * ArgsProgram table with such an entry, parses, and compares the bound variable with the listing
 * line. The two can differ on purpose: the variable holds the last accepted value, while the
 * listing shows the text that was given. Entries must be in place before Parse, and their
 * variables must outlive it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BatchArgsProgram.h"
#include "QelBatchArgsTyped.h"

namespace {

using batchtest::ArgsProgram;

TEST(BatchArgsTyped, NumberEntryStoresTheCheckedValue) {
  // "0012" is stored as 12 but listed as typed. A refused value is listed too, while the variable
  // stays at 7, so the log shows what was wrong. The bounds themselves are accepted, one step
  // beyond either is refused, and of two good values the later one wins.
  struct Case {
    std::vector<std::string> args;
    uint32_t errors;
    int32_t count;        // as the options struct holds it afterwards
    const char* listing;  // the entry's line
  } cases[] = {
      {{}, 0, 7, "\t(V) Count=7"},
      {{"-V", "12"}, 0, 12, "\t(V) Count=12"},
      {{"-V", "-3"}, 0, -3, "\t(V) Count=-3"},
      {{"-V", "0012"}, 0, 12, "\t(V) Count=0012"},
      {{"-V", "13"}, 1, 7, "\t(V) Count=13"},
      {{"-V", "-4"}, 1, 7, "\t(V) Count=-4"},
      {{"-V", "abc"}, 1, 7, "\t(V) Count=abc"},
      {{"-V", "1x"}, 1, 7, "\t(V) Count=1x"},
      {{"-V", ""}, 1, 7, "\t(V) Count="},
      {{"-V", "5", "-V", "6"}, 0, 6, "\t(V) Count=6"},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    // The starting value serves as the default: with no option given, the listing must read it
    // from here and show 7.
    int32_t count = 7;
    p.Entry('V') = QelNumberEntry('V', "Count", count, -3, 12);
    const std::string args = c.args.empty() ? "" : c.args.back();
    EXPECT_EQ(p.Parse(c.args), c.errors) << args;
    EXPECT_EQ(count, c.count) << args;
    EXPECT_TRUE(p.Logged(c.listing)) << args;
    EXPECT_EQ(p.Logged("Argument -V must be a decimal number from -3 to 12"), c.errors != 0)
        << args;
  }
}

TEST(BatchArgsTyped, NumberEntryTakesALoadedValue) {
  ArgsProgram p;
  uint64_t hours = 24;
  p.Entry('V') = QelNumberEntry('V', "Hours", hours, 0, 100);
  // The number check must run on the trimmed first line, since neither the "*FI:" text nor the
  // blanks form a number.
  const std::string file = p.File("hours", "  36 \n");
  EXPECT_EQ(p.Parse({"-V", "*FI:" + file}), 0u);
  EXPECT_EQ(hours, 36u);
  EXPECT_TRUE(p.Logged("\t(V) Hours=36"));
}

TEST(BatchArgsTyped, OptionalNumberEntryIsAbsentUntilGiven) {
  // An optional keeps 0 apart from not given: "-o 0" holds 0, while no option and a refused value
  // both leave it empty. Its default is listed as blank, not as 0.
  struct Case {
    std::vector<std::string> args;
    uint32_t errors;
    std::optional<uint32_t> format;
    const char* listing;
  } cases[] = {
      {{}, 0, std::nullopt, "\t(o) Format="},
      {{"-o", "3"}, 0, 3u, "\t(o) Format=3"},
      {{"-o", "0"}, 0, 0u, "\t(o) Format=0"},
      {{"-o", "4"}, 1, std::nullopt, "\t(o) Format=4"},
      {{"-o", "x"}, 1, std::nullopt, "\t(o) Format=x"},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    std::optional<uint32_t> format;
    p.Entry('o') = QelNumberEntry('o', "Format", format, 0, 3);
    const std::string args = c.args.empty() ? "" : c.args.back();
    EXPECT_EQ(p.Parse(c.args), c.errors) << args;
    EXPECT_EQ(format, c.format) << args;
    EXPECT_TRUE(p.Logged(c.listing)) << args;
  }
}

TEST(BatchArgsTyped, SwitchEntrySetsItsBit) {
  // Setting is an OR into the word: 0x11 with bit 0x4 gives 0x15, and the other bits stay. The
  // listing follows the bit itself, so a preset 0x4 is shown as true without the option, and 0x3,
  // which lacks the bit, as false.
  struct Case {
    std::vector<std::string> args;
    uint32_t preset;
    uint32_t bits;
    const char* listing;
  } cases[] = {
      {{}, 0, 0, "\t(v) Verbose=false"},          {{"-v"}, 0, 0x4, "\t(v) Verbose=true"},
      {{"-v"}, 0x11, 0x15, "\t(v) Verbose=true"}, {{}, 0x4, 0x4, "\t(v) Verbose=true"},
      {{}, 0x3, 0x3, "\t(v) Verbose=false"},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    uint32_t bits = c.preset;
    p.Entry('v') = QelSwitchEntry('v', "Verbose", bits, 0x4);
    EXPECT_EQ(p.Parse(c.args), 0u);
    EXPECT_EQ(bits, c.bits) << c.preset;
    EXPECT_TRUE(p.Logged(c.listing)) << c.preset;
    // GetBoolArg reports whether the switch was given, not the state of the bit: for the preset
    // 0x4 without arguments it is 0 although the listing says true.
    EXPECT_EQ(p.b.ctl.GetBoolArg('v'), c.args.empty() ? 0 : 1);
  }
}

// A clearing switch beside a setting one on the same word: each touches only its own bit, and
// the clearing one is listed by whether its bit is off.
TEST(BatchArgsTyped, SwitchClearEntryClearsItsBit) {
  // The third case traces as 0x3 without 0x2 = 0x1, then with 0x4 = 0x5. In the fourth the order
  // is reversed: 0x2 with 0x4 = 0x6, then without 0x2 = 0x4.
  struct Case {
    std::vector<std::string> args;
    uint32_t preset;
    uint32_t bits;
    const char* fixListing;
  } cases[] = {
      {{}, 0x2, 0x2, "\t(F) No Fix=false"},          {{"-F"}, 0x2, 0x0, "\t(F) No Fix=true"},
      {{"-F", "-v"}, 0x3, 0x5, "\t(F) No Fix=true"}, {{"-v", "-F"}, 0x2, 0x4, "\t(F) No Fix=true"},
      {{}, 0x0, 0x0, "\t(F) No Fix=true"},  // off already: listed as the run will use it
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    uint32_t bits = c.preset;
    // Inserted at the front so that the closing row stays last. It comes before the call to Entry
    // because the insertion moves the rows; Parse takes the table's address later still.
    p.table.insert(p.table.begin(), QelSwitchClearEntry('F', "No Fix", bits, 0x2));
    p.Entry('v') = QelSwitchEntry('v', "Verbose", bits, 0x4);
    EXPECT_EQ(p.Parse(c.args), 0u);
    EXPECT_EQ(bits, c.bits) << c.args.size() << " " << c.preset;
    EXPECT_TRUE(p.Logged(c.fixListing)) << c.args.size() << " " << c.preset;
    EXPECT_EQ(p.b.ctl.GetBoolArg('F'), c.args.empty() ? 0 : 1);
  }
}

TEST(BatchArgsTyped, DateRangeEntryParsesIntoTheRange) {
  struct Case {
    std::vector<std::string> args;
    uint32_t errors;
    bool set;  // the range holds a value afterwards (when the value was accepted)
  } cases[] = {
      {{}, 0, false},
      {{"-R", "2024-01-01:2024-01-31"}, 0, true},
      {{"-R", "garbage"}, 1, false},
  };
  for (const Case& c : cases) {
    ArgsProgram p;
    const char* text = "";
    QelDateRange range;
    p.Entry('R') = QelDateRangeEntry('R', "Date Range", text, range);
    // This is also the expected text, not just a failure message: the variable receives even the
    // refused "garbage".
    const std::string args = c.args.empty() ? "" : c.args.back();
    EXPECT_EQ(p.Parse(c.args), c.errors) << args;
    if (c.errors == 0) {
      EXPECT_EQ((range.flags & QEL_DATE_RANGE_UNSET) == 0, c.set) << args;
    }
    EXPECT_EQ(std::string(text), args) << args;
  }
}

TEST(BatchArgsTyped, SwitchEntryOfItsOwnIsSetWhenGiven) {
  for (const bool given : {false, true}) {
    ArgsProgram p;
    int flag = 0;
    // Without a bit argument the whole integer is the switch and becomes 1.
    p.Entry('v') = QelSwitchEntry('v', "Verbose", flag);
    EXPECT_EQ(p.Parse(given ? std::vector<std::string>{"-v"} : std::vector<std::string>{}), 0u);
    EXPECT_EQ(flag, given ? 1 : 0);
    EXPECT_TRUE(p.Logged(given ? "\t(v) Verbose=true" : "\t(v) Verbose=false"));
  }
}

}  // namespace
