// Field transfers and definition functions of the synchronisation program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "Harness.h"
#include "KRVO10SyncControl.h"
#include "KRVO10SyncTransfers.h"
#include "KRVO10VolumeRecord.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"
#include "QelImport.h"

namespace {

// An engine with the synchronisation functions and fields, whose log lines are kept.
class SyncEngine {
 public:
  // The batch record is initialised before its prefix and stream are set, so that Init cannot
  // overwrite them. SyncControl_Register comes last because it works on an initialised engine and
  // a control record that already points to batch and engine. These pointers refer to members of
  // this object, so it must stay where it was built.
  SyncEngine() : log_(std::tmpfile()) {
    QelBatch_Init(&batch);
    std::strcpy(batch.messagePrefix, "QVM");
    batch.messageStream = log_;
    QelImport_Init(engine, &batch);
    control.batch = &batch;
    control.import = &engine;
    SyncControl_Register(engine, control);
  }
  ~SyncEngine() {
    // The engine is destroyed after this body and still points to batch, so the stream is turned
    // back to stderr before the file is closed.
    batch.messageStream = stderr;
    std::fclose(log_);
  }

  // Gives a field a value as if a record had been extracted.
  void Set(const char* field, const char* value) {
    QelImportField* f = engine.GetItem(field);
    ASSERT_NE(f, nullptr) << field;
    // Held by pointer because the field keeps the address of the text. Growing the vector moves
    // the pointers but not the strings, so values set earlier stay valid.
    sources_.push_back(std::make_unique<QelImportString>());
    sources_.back()->text = value;
    f->source = sources_.back().get();
    f->value = sources_.back()->text.c_str();
  }

  // Loads a script of definition statements; the interpreter's result (1 loaded).
  int Load(const std::string& script) {
    // Uses one file name for all loads, while rules and settings from earlier loads stay in
    // control.
    const std::string path = dir_.path() + "/def.vmidef";
    vtest::WriteFile(path, script);
    return engine.interpreter.Load(path.c_str());
  }

  std::string Log() {
    // Returns everything logged since construction. Reading on to the end of the file is also what
    // allows the next message to be written to the same stream without repositioning it.
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, log_) != nullptr) text += buffer;
    return text;
  }

  QelBatchControl batch;
  QelImport engine;
  SyncControl control;

 private:
  FILE* log_;
  vtest::TempDir dir_;
  std::vector<std::unique_ptr<QelImportString>> sources_;
};

TEST(SyncTransfers, NumbersKeepTheirWidth) {
  // Values wrap to the width of the target: 300 - 256 = 44 and 70000 - 65536 = 4464, and -1
  // becomes all ones. Text is read up to the first character that is not a digit, so 12x gives 12
  // and abc gives 0.
  struct Case {
    const char* field;
    const char* value;
    unsigned want;
  } cases[] = {
      {"STAGE", "300", 44},  {"USAGECOUNT", "70000", 4464}, {"HOMESLOT", "-1", 0xFFFFFFFFu},
      {"STOCKID", "abc", 0}, {"USAGE", "12x", 12},
  };
  for (const Case& c : cases) {
    SyncEngine s;
    s.Set(c.field, c.value);
    // Starts at 9, which no case expects, so the 0 for abc proves that a value was stored. All
    // five transfers run each time, but just the one whose field is set changes its target; that
    // is why three of them can share u8.
    uint8_t u8 = 9;
    uint16_t u16 = 9;
    uint32_t u32 = 9;
    SyncInteger8(s.engine, "STAGE", "Stage", u8);
    SyncInteger8(s.engine, "STOCKID", "Stock-ID", u8);
    SyncInteger8(s.engine, "USAGE", "Usage", u8);
    SyncInteger16(s.engine, "USAGECOUNT", "Usage Count", u16);
    SyncInteger32(s.engine, "HOMESLOT", "Home Slot", u32);
    const unsigned got = std::strcmp(c.field, "USAGECOUNT") == 0 ? u16
                         : std::strcmp(c.field, "HOMESLOT") == 0 ? u32
                                                                 : u8;
    EXPECT_EQ(got, c.want) << c.field << "=" << c.value;
  }
  SyncEngine s;
  s.Set("STAGE", "300");
  uint8_t stage = 0;
  SyncInteger8(s.engine, "STAGE", "Stage", stage);
  // The log shows the number as stored, not the text from the record.
  EXPECT_NE(s.Log().find("Setting Stage to 44"), std::string::npos);
}

TEST(SyncTransfers, UndefinedOrBypassedFieldsChangeNothing) {
  SyncEngine s;
  // This value tells a transfer to leave its target alone. STOCKID and HOMEREPOSITORY are never
  // set and must have the same effect.
  s.Set("STAGE", "!Bypass!");
  uint8_t stage = 7, stock = 8;
  SyncInteger8(s.engine, "STAGE", "Stage", stage);
  SyncInteger8(s.engine, "STOCKID", "Stock-ID", stock);
  EXPECT_EQ(stage, 7);
  EXPECT_EQ(stock, 8);
  char home[4] = {'A', 'B', 'C', 'D'};
  SyncString(s.engine, "HOMEREPOSITORY", "Home Repository", home, 4);
  EXPECT_EQ(std::string(home, 4), "ABCD");
}

TEST(SyncTransfers, FlagsFollowBooleans) {
  struct Case {
    const char* value;
    uint32_t before;
    uint32_t after;
    const char* message;
  } cases[] = {
      {"1", 0, KRVO10FlagEncrypted, "Setting Encrypted Flag to true (1)"},
      {"yes", 0, KRVO10FlagEncrypted, "Setting Encrypted Flag to true (yes)"},
      {"0", KRVO10FlagEncrypted, 0, "Setting Encrypted Flag to false (0)"},
      {"maybe", KRVO10FlagEncrypted, KRVO10FlagEncrypted,
       "Not setting Encrypted Flag to any value"},
  };
  for (const Case& c : cases) {
    SyncEngine s;
    s.Set("ENCRYPTED", c.value);
    KRVO10VolumeBody body{};
    // The container flag stands for the other bits in the word, which have to survive both setting
    // and clearing. The "maybe" case starts with the flag set, so treating an unknown word as
    // false would show.
    body.setFlags(c.before | KRVO10FlagContainer);
    SyncFlag(s.engine, "ENCRYPTED", "Encrypted", KRVO10FlagEncrypted, body);
    EXPECT_EQ(body.flags(), c.after | KRVO10FlagContainer) << c.value;
    EXPECT_NE(s.Log().find(c.message), std::string::npos) << c.value;
  }
}

TEST(SyncTransfers, TextIsCutOrCleared) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {{"VAULT01", "VAUL"}, {"", ""}, {"AB", "AB"}};
  for (const Case& c : cases) {
    SyncEngine s;
    s.Set("HOMEREPOSITORY", c.value);
    // Filled completely beforehand, so that a short value has to clear the rest: AB must not leave
    // ABYZ. An empty value clears the field, whereas an undefined one leaves it alone. The array
    // has no terminator when full, hence the view by width.
    char home[4] = {'W', 'X', 'Y', 'Z'};
    SyncString(s.engine, "HOMEREPOSITORY", "Home Repository", home, 4);
    EXPECT_EQ(krvo::FixedView(home, 4), c.want) << c.value;
  }
}

TEST(SyncTransfers, OwnDateFormat) {
  // In FYYMMDD the first digit selects the century: 1 21 09 18 is 2021, and both 0 and 9 before 99
  // give 1999. Seven characters are read and anything after them is ignored; fewer, a letter among
  // them or month 13 is refused.
  struct Case {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {
      {"1210918", true, 2021, 9, 18},
      {"0991231", true, 1999, 12, 31},
      {"9991231", true, 1999, 12, 31},
      {"121091", false, 0, 0, 0},
      {"1211318", false, 0, 0, 0},
      {"12a0918", false, 0, 0, 0},
      {"1210918trailing", true, 2021, 9, 18},
  };
  for (const Case& c : cases) {
    struct tm broken {};
    EXPECT_EQ(local_strptime(c.text, "FYYMMDD", &broken), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(broken.tm_year + 1900, c.year) << c.text;
    EXPECT_EQ(broken.tm_mon + 1, c.month) << c.text;
    EXPECT_EQ(broken.tm_mday, c.day) << c.text;
  }
  struct tm broken {};
  // Any other format follows strptime, where text left over after the match is accepted too.
  EXPECT_TRUE(local_strptime("2021-09-18 extra", "%Y-%m-%d", &broken));
  EXPECT_FALSE(local_strptime("18/09/2021", "%Y-%m-%d", &broken));
}

TEST(SyncTransfers, DatesAndTimes) {
  // Local times are converted with the process's zone, so it is fixed to one with summer time.
  // Without it the expected UTC values would depend on the machine.
  setenv("TZ", "Europe/London", 1);
  tzset();
  {
    SyncEngine s;
    std::strcpy(s.control.moveDateFormat, "FYYMMDD");
    s.Set("MOVEDATE", "1210918");
    uint32_t date = 0;
    EXPECT_EQ(
        SyncDate(s.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date,
                 s.control.moveDateFormat, SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, s.control),
        1);
    int y = 0, m = 0, d = 0;
    QelDateUnMake(date, &y, &m, &d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20210918);
    // The stored number carries a flag bit besides the day, so it cannot be compared with a bare
    // date; QelDateUnMake gives the right day with the bit set.
    EXPECT_NE(date & QEL_DATE_NOT_PERMANENT, 0u);
    EXPECT_NE(s.Log().find("Move Date interpreted as: 2021-09-18"), std::string::npos);
  }
  {
    // A summer-time value keeps its clock time.
    SyncEngine s;
    std::strcpy(s.control.writeTimeFormat, "%Y-%m-%d %H:%M:%S");
    s.Set("WRITETIME", "2021-07-01 10:00:00");
    uint32_t time = 0;
    EXPECT_EQ(
        SyncTime(s.engine, "WRITETIME", "Write Time", "SetWriteTimeFormat", time,
                 s.control.writeTimeFormat, SYNC_ERR_NOWRITEFORMAT, SYNC_ERR_BADWRITE, s.control),
        1);
    EXPECT_EQ(time, 1625130000u);  // 09:00 UTC
  }
  {
    // The last day of a leap February, and a leap second, are values of their own day.
    SyncEngine s;
    std::strcpy(s.control.moveDateFormat, "%Y-%m-%d");
    s.Set("MOVEDATE", "2024-02-29");
    uint32_t date = 0;
    EXPECT_EQ(
        SyncDate(s.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date,
                 s.control.moveDateFormat, SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, s.control),
        1);
    std::strcpy(s.control.writeTimeFormat, "%Y-%m-%d %H:%M:%S");
    // Second 60 rolls over into the next day when converted. That must not be confused with a day
    // that does not exist, such as the 2021-02-29 refused in DateErrors.
    s.Set("WRITETIME", "2016-12-31 23:59:60");
    uint32_t time = 0;
    EXPECT_EQ(
        SyncTime(s.engine, "WRITETIME", "Write Time", "SetWriteTimeFormat", time,
                 s.control.writeTimeFormat, SYNC_ERR_NOWRITEFORMAT, SYNC_ERR_BADWRITE, s.control),
        1);
    EXPECT_EQ(time, 1483228800u);  // 2017-01-01 00:00 UTC
    EXPECT_EQ(s.control.stats.errors, 0u);
  }
  // Takes the zone away again for the tests that follow; tzset makes the C library notice the
  // change.
  unsetenv("TZ");
  tzset();
}

TEST(SyncTransfers, DateErrors) {
  // The cases fix the order of the checks: the format is tested first, then the bypass value, then
  // the text itself. So a bypassed field still fails with -1 when no format is set, but gives 0
  // when there is one.
  struct Case {
    const char* format;
    const char* value;
    int result;
    unsigned errors;
  } cases[] = {
      {"", "1210918", -1, 1},             // no format
      {"", "!Bypass!", -1, 1},            // no format comes before the bypass test
      {"FYYMMDD", "!Bypass!", 0, 0},      // bypassed
      {"FYYMMDD", "121091", -1, 1},       // too short
      {"%Y-%m-%d", "someday", -1, 1},     // does not parse
      {"%Y-%m-%d", "2021-02-29", -1, 1},  // a day its month does not have
      {"%Y-%m-%d", "2021-04-31", -1, 1},
      {"FYYMMDD", "1210230", -1, 1},
  };
  for (const Case& c : cases) {
    SyncEngine s;
    std::strcpy(s.control.moveDateFormat, c.format);
    s.Set("MOVEDATE", c.value);
    // An arbitrary value that must come through both a failure and a bypass unchanged.
    uint32_t date = 12345;
    EXPECT_EQ(
        SyncDate(s.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date,
                 s.control.moveDateFormat, SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, s.control),
        c.result)
        << c.format << " " << c.value;
    EXPECT_EQ(date, 12345u);
    EXPECT_EQ(s.control.stats.errors, c.errors) << c.format << " " << c.value;
  }
  SyncEngine s;
  s.Set("MOVEDATE", "x");
  uint32_t date = 0;
  SyncDate(s.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date, "", SYNC_ERR_NOMOVEFORMAT,
           SYNC_ERR_BADMOVE, s.control);
  EXPECT_NE(s.Log().find("No Move Date Format value is set (use SetMoveDateFormat)"),
            std::string::npos);
  // A field without a value comes before even the format check: the result is 0 although the
  // format is empty, so a format is needed only for fields that a script defines.
  SyncEngine undefinedField;
  EXPECT_EQ(SyncDate(undefinedField.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date, "",
                     SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, undefinedField.control),
            0);
}

TEST(SyncTransfers, CleanVolume) {
  // Blanks, the dollar sign and bytes beyond ASCII are dropped and the rest closes up to the left.
  // A hyphen is dropped only as the first character of the input, so --AB keeps its second one.
  struct Case {
    const char* in;
    size_t length;
    const char* out;
  } cases[] = {
      {"A B-C", 5, "AB-C"}, {"-ABC", 4, "ABC"}, {"ABCDE FGHI", 10, "ABCDEFGHI"},
      {"A$\x81Z", 4, "AZ"}, {"--AB", 4, "-AB"},
  };
  for (const Case& c : cases) {
    char text[10] = {};
    std::memcpy(text, c.in, c.length);
    CleanUp(text, sizeof text);
    EXPECT_EQ(krvo::FixedView(text, 10), c.out) << c.in;
    const size_t kept = std::strlen(c.out);
    // The freed bytes at the end must be zero, or remains of the old name would still be part of
    // the fixed-width field.
    for (size_t i = kept; i < sizeof text; ++i) EXPECT_EQ(text[i], '\0') << c.in;
  }
}

TEST(SyncDefinitions, DayOffsets) {
  // The order is days, months, years. Missing parts are 0 and a fourth part is ignored.
  struct Case {
    const char* text;
    unsigned days, months, years;
  } cases[] = {{"7", 7, 0, 0}, {"0:0:1", 0, 0, 1}, {"1:2:3", 1, 2, 3}, {"1:2:3:4", 1, 2, 3}};
  for (const Case& c : cases) {
    const DayOffset o = SyncControl_ParseDayOffset(c.text);
    EXPECT_EQ(o.days, c.days) << c.text;
    EXPECT_EQ(o.months, c.months) << c.text;
    EXPECT_EQ(o.years, c.years) << c.text;
  }
}

// Puts each copy on its own line, because the parser refuses a second statement on the same line.
std::string Repeat(const std::string& statement, int times) {
  std::string script;
  for (int i = 0; i < times; ++i) script += statement + "\n";
  return script;
}

TEST(SyncDefinitions, RuleTablesStopAtTheirLimit) {
  struct Case {
    std::string statement;
    int limit;
    const char* message;
  };
  const Case cases[] = {
      {"ADDSKIPONREPOSITORYCHANGE(\"A*\", \"B*\", \"C*\");", 20,
       "You have exceeded the maximum number of SKIPREPOSITORYCHANGE which is: 20"},
      {"AddMoveDateAdjustment(USER1, \"*\", 0, 1, 0);", 256,
       "You have exceeded the maximum number of MOVEDATEADJUSTMENT which is: 256"},
      {"AddRepositoryOnWriteTime(USER2, \"*\", \"30\", \"VLT1\", \"0\");", 256,
       "You have exceeded the maximum number of REPOSITORYONWRITETIME which is: 256"},
      {"AddRepositoryOnMoveDate(\"*\", \"2021-01-01:2021-12-31\", \"VLT1\");", 20,
       "You have exceeded the maximum number of REPOSITORYONMOVEDATE which is: 20"},
  };
  for (const Case& c : cases) {
    // Rules stay in the control record, so the full table and the overfull one each get a new
    // engine. Exactly the limit must load, and one more must fail.
    SyncEngine full;
    EXPECT_EQ(full.Load(Repeat(c.statement, c.limit)), 1) << c.statement;
    SyncEngine over;
    EXPECT_NE(over.Load(Repeat(c.statement, c.limit + 1)), 1) << c.statement;
    EXPECT_NE(over.Log().find(c.message), std::string::npos) << c.statement;
  }
  SyncEngine s;
  ASSERT_EQ(s.Load(Repeat(cases[3].statement, 3)), 1);
  // Three loaded rules count in their own table and in no other.
  EXPECT_EQ(s.control.moveDateRules.count, 3u);
  EXPECT_EQ(s.control.repositoryChangeSkips.count, 0u);
}

TEST(SyncDefinitions, SettingsAndFailures) {
  {
    SyncEngine s;
    ASSERT_EQ(s.Load("SETMINREPOSITORYTIME(\"OFF*\", 90);\n"
                     "setwritetimeformat(\"%%Y\");\nSETWRITETIMEFORMAT(\"%%d/%%m/%%Y\");\n"
                     "SETVOLUMESCRIPT(\"echo $VOLUME-ID\");\nCleanVolume();\n"
                     "AddMoveDateAdjustment(USER3, \"X*\", -1, 2, -3);\n"),
              1)
        << s.Log();
    EXPECT_STREQ(s.control.minimumStayFilter, "OFF*");
    // The script gives minutes and the record keeps seconds: 90 * 60 = 5400.
    EXPECT_EQ(s.control.minimumStay, 5400u);
    // A later statement replaces the earlier format. INIT, checked next, is the default, as this
    // script does not set an initial repository.
    EXPECT_STREQ(s.control.writeTimeFormat, "%d/%m/%Y");
    EXPECT_STREQ(s.control.initialRepository, "INIT");
    EXPECT_TRUE(s.control.definitionFlags & SYNC_VOLUMESCRIPT);
    EXPECT_TRUE(s.control.definitionFlags & SYNC_CLEANVOLUME);
    const MoveDateAdjustmentRule& rule = s.control.moveDateAdjustments.rules[0];
    // This statement takes years, months, days, the reverse of the days:months:years order of the
    // day offsets.
    EXPECT_EQ(rule.years, -1);
    EXPECT_EQ(rule.months, 2);
    EXPECT_EQ(rule.days, -3);
  }
  struct Case {
    const char* script;
    const char* message;
  } failures[] = {
      {"SETINITIALREPOSITORY(\"VAULT\");", "Length of 5 is greater than the maximum of 4"},
      {"SETMINREPOSITORYTIME(\"OFF*\", 12345678901);", "Length of 11 is greater"},
      {"SETMINREPOSITORYTIME(\"OFF*\", -5);", "must be greater than 0"},
      {"AddMoveDateAdjustment(USER10, \"*\", 0, 1, 0);", "Illegal Field Value(USER10)"},
      {"AddRepositoryOnMoveDate(\"*\", \"notadate\", \"VLT1\");", "Date Range vaule is invalid"},
      {"SETSKIPONMOVEDATERANGE(\"never:ever\");", "Date Range vaule is invalid"},
      {"SETPERMANENTMOVEDATEVALUE(\"whenever\");", "Unable to interpret permanent date value"},
  };
  for (const Case& c : failures) {
    SyncEngine s;
    EXPECT_NE(s.Load(c.script), 1) << c.script;
    EXPECT_NE(s.Log().find(c.message), std::string::npos) << c.script << "\n" << s.Log();
    // A refused statement must leave no trace: the rule is not counted and the permanent date
    // stays empty.
    EXPECT_EQ(s.control.moveDateRules.count, 0u);
    EXPECT_FALSE(s.control.permanentMoveDate.has_value());
  }
  SyncEngine s;
  // Three characters are allowed where four are the maximum. The last statement has no line break
  // after it; its semicolon is enough to complete it.
  ASSERT_EQ(s.Load("SETINITIALREPOSITORY(\"VLT\");\nSETPERMANENTEXPIRYDATEVALUE(\"2099-12-31\");"),
            1);
  EXPECT_STREQ(s.control.initialRepository, "VLT");
  EXPECT_TRUE(s.control.permanentExpiryDate.has_value());
  EXPECT_NE(s.Log().find("Setting Permanent Expiry Date Range"), std::string::npos);
}

}  // namespace

namespace {

// Texts as long as their argument rules allow end at their own width, not in the next field.
TEST(SyncDefinitions, FullWidthTextsStayWhole) {
  // The format fills its 32 characters and the filter its 128, so their buffers need one byte more
  // for the terminator. The script writes the format with doubled percent signs, which are halved
  // before it is stored.
  const std::string format = "%Y-%m-%d" + std::string(24, 'x');  // 32 characters
  const std::string filter = std::string(127, '?') + "*";        // 128 characters
  SyncEngine s;
  ASSERT_EQ(s.Load("SETMOVEDATEFORMAT(\"%%Y-%%m-%%d" + std::string(24, 'x') +
                   "\");\nSETEXPIRYDATEFORMAT(\"%%d\");\n" + "ADDSKIPONREPOSITORYCHANGE(\"" +
                   filter + "\", \"B\", \"C\");\n"),
            1)
      << s.Log();
  // Reads up to the first terminator. If there were none at the full width, characters of whatever
  // follows would be appended and the comparison would fail.
  EXPECT_EQ(std::string(s.control.moveDateFormat), format);
  EXPECT_EQ(std::string(s.control.repositoryChangeSkips.rules[0].proposed), filter);
  // The 24 letters match the literal tail of the format. A format that ran on past its end would
  // ask for more text than the value has and would not parse.
  s.Set("MOVEDATE", ("2021-09-18" + std::string(24, 'x')).c_str());
  uint32_t date = 0;
  EXPECT_EQ(SyncDate(s.engine, "MOVEDATE", "Move Date", "SetMoveDateFormat", date,
                     s.control.moveDateFormat, SYNC_ERR_NOMOVEFORMAT, SYNC_ERR_BADMOVE, s.control),
            1)
      << s.Log();
}

}  // namespace
