/*
 * Checks how rules written as libconfig text select customers, media and volumes. Each test parses
 * a small rule tree, builds zeroed records with just the fields it needs, and asks the filter
 * which element matches or whether a given element does. Where tracing is on, standard output is
 * captured and compared line by line, so the wording and order of the trace are part of what is
 * checked. The helpers keep the parsed tree alive during the call, because settings are pointers
 * into that tree.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "KRVO10ConfigFilter.h"
#include "KRVO10ScanFile_Helper.h"
#include "KRVO10ServerRecords.h"
#include "QelBatch.h"
#include "QelDateRoutines.h"

namespace {

// A rule tree read from text.
class Rules {
 public:
  // A parse failure is only recorded here; tests read it through ok().
  explicit Rules(const std::string& text) {
    ok_ = config_read_string(tree_.get(), text.c_str()) == CONFIG_TRUE;
  }
  bool ok() const { return ok_; }
  // The returned setting belongs to the tree, so it must not be used after this object is gone. It
  // is null when the path does not exist.
  const config_setting_t* group() const { return config_lookup(tree_.get(), "traversal"); }
  const config_setting_t* at(const char* path) const { return config_lookup(tree_.get(), path); }

 private:
  QelConfigTree tree_;
  bool ok_ = false;
};

KRVO10CustomerRecord Customer(const char* id, const char* description, uint8_t category) {
  KRVO10CustomerRecord c{};
  c.setCustomerId(id);
  c.setDescription(description);
  c.setCategory(category);
  return c;
}

KRVO10MediaRecord Media(const char* id, const char* description) {
  KRVO10MediaRecord m{};
  m.setMediaId(id);
  m.setDescription(description);
  return m;
}

KRVO10VolumeBody Body(uint32_t flags) {
  KRVO10VolumeBody b{};
  b.setFlags(flags);
  return b;
}

// The date starts at 0, so the result is defined even if nothing is stored in it.
QelPackedDate Date(int year, int month, int day) {
  QelPackedDate d = 0;
  QelDateMake(&d, year, month, day);
  return d;
}

// The volume test of the only element of "traversal.v", with trace output captured.
bool VolumeMatches(const std::string& element, const KRVO10VolumeBody* body,
                   const char* volumeId = "V001", KRVO10ScanFile* scanFile = nullptr,
                   std::string* trace = nullptr) {
  // The element becomes the single entry of a list, so { id = "V0*"; } is read as traversal = { v
  // = ( { id = "V0*"; } ); }; and fetched as entry 0.
  Rules rules("traversal = { v = ( " + element + " ); };");
  // EXPECT is used because the ASSERT macros return without a value, which a bool function does
  // not allow.
  EXPECT_TRUE(rules.ok()) << element;
  // Customer C1 and medium M1 are fixed for every call, so scan file entries must use them to be
  // found.
  const KRVO10CustomerRecord customer = Customer("C1", "First", 1);
  // Capturing has to start before the filter runs and end right after it, or trace lines would be
  // lost or mixed with other output.
  if (trace != nullptr) testing::internal::CaptureStdout();
  const bool matched = KRVO10ConfigFilter_Volume(
      config_setting_get_elem(rules.at("traversal.v"), 0), body, &customer, "M1", volumeId, nullptr,
      nullptr, nullptr, nullptr, scanFile, trace != nullptr ? 1 : 0);
  if (trace != nullptr) *trace = testing::internal::GetCapturedStdout();
  return matched;
}

}  // namespace

TEST(ConfigFilter, CustomerElementsInListOrder) {
  Rules rules(R"(traversal = { customer = (
      { skip = true; },
      { id = "D*"; description = "Second*"; },
      { id = "C*"; category = "1?"; },
      { id = "C*"; skip = true; } ); };)");
  // Stop here on a parse error, since the lookups below would work on a null group.
  ASSERT_TRUE(rules.ok());
  const KRVO10CustomerRecord c1 = Customer("C1", "First customer", 3);
  const KRVO10CustomerRecord c2 = Customer("C2", "Other", 12);
  const KRVO10CustomerRecord d1 = Customer("D1", "First customer", 3);
  const config_setting_t* list = config_setting_get_member(rules.group(), "customer");
  // The skip-only element has no criterion, so it matches nothing.
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), &c1, "C1", 0),
            config_setting_get_elem(list, 3));
  // Category 12 fits "1?", so entry 2 is returned although entry 3 would match too: the first
  // match wins. Category 3 of c1 is one character short for "1?", which is why c1 falls through to
  // entry 3.
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), &c2, "C2", 0),
            config_setting_get_elem(list, 2));
  // The identifier fits "D*" but the description does not fit "Second*"; both criteria must hold.
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), &d1, "D1", 0), nullptr);
  // Without a record only the identifier is tested.
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), nullptr, "D1", 0),
            config_setting_get_elem(list, 1));
  // Skip is read from the element that matched, here entry 3. An element without the setting, or
  // no element at all, counts as not skipped.
  EXPECT_TRUE(KRVO10ConfigFilter_GetSkip(
      KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), &c1, "C1", 0)));
  EXPECT_FALSE(KRVO10ConfigFilter_GetSkip(config_setting_get_elem(list, 1)));
  EXPECT_FALSE(KRVO10ConfigFilter_GetSkip(nullptr));
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(nullptr, &c1, "C1", 0), nullptr);
}

TEST(ConfigFilter, IdentifiersAreMatchedAtTheirWidths) {
  Rules rules(R"(traversal = { customer = ( { id = "AB"; } ); };)");
  const KRVO10CustomerRecord ab = Customer("AB", "", 0);
  EXPECT_NE(KRVO10ConfigFilter_GetMatchingCustomer(rules.group(), &ab, "AB", 0), nullptr);
  // Each question mark needs a character of its own, so a two-character identifier must not be
  // matched as if it were padded to four.
  Rules padded(R"(traversal = { customer = ( { id = "AB??"; } ); };)");
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingCustomer(padded.group(), &ab, "AB", 0), nullptr);
}

TEST(ConfigFilter, MediaElementsAndTheirTrace) {
  Rules rules(R"(traversal = { customer = ( { id = "C1";
      media = ( { id = "M2"; }, { id = "M*"; description = "LTO-5*"; } ); } ); };)");
  ASSERT_TRUE(rules.ok());
  const config_setting_t* customer =
      config_setting_get_elem(config_setting_get_member(rules.group(), "customer"), 0);
  const KRVO10MediaRecord m1 = Media("M1", "LTO-5 cartridges");
  testing::internal::CaptureStdout();
  // The first element fails on its identifier and the search moves on to the second, so the trace
  // shows three tested criteria in list order.
  const config_setting_t* found =
      KRVO10ConfigFilter_GetMatchingMedia(customer, &m1, nullptr, "M1", 1);
  const std::string trace = testing::internal::GetCapturedStdout();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(trace,
            "TRACE: Looking for element 'media'\n"
            "TRACE: There are 2 items in the 'media' element\n"
            "TRACE: Element(id) Filter(M2) Value(M1): false\n"
            "TRACE: Element(id) Filter(M*) Value(M1): true\n"
            "TRACE: Element(description) Filter(LTO-5*) Value(LTO-5 cartridges): true\n");

  testing::internal::CaptureStdout();
  // The traversal group holds customers and has no media list of its own, which gives the null
  // result and the short trace.
  EXPECT_EQ(KRVO10ConfigFilter_GetMatchingMedia(rules.group(), &m1, nullptr, "M1", 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TRACE: Looking for element 'media'\nTRACE: no 'media' element found\n");
}

TEST(ConfigFilter, VolumeCriteriaOnTheBody) {
  KRVO10VolumeBody box = Body(KRVO10FlagContainer);
  box.setContentCount(0);
  box.setCurrentRepository("LIB1");
  // Differs from box only in its content count, so the contentcount rows turn on that value alone.
  KRVO10VolumeBody full = box;
  full.setContentCount(4);
  // Has no move date flag, so a movedate criterion is left out rather than failed: alone it leaves
  // nothing to match, while together with a fitting repository the element still matches.
  KRVO10VolumeBody plain = Body(0);
  plain.setCurrentRepository("VLT1");
  plain.setContainer(7);
  plain.setExpiryDate(Date(2024, 6, 30));
  KRVO10VolumeBody dated = Body(KRVO10FlagMoveDate);
  dated.setMoveDate(Date(2024, 3, 15));

  // A null body is allowed for criteria such as id that need only the identifiers. A bare year as
  // expirydate covers a date inside that year, here 2024-06-30.
  struct Case {
    const char* element;
    const KRVO10VolumeBody* body;
    bool expected;
  } cases[] = {
      {R"({ iscontainer = false; })", &plain, true},
      {R"({ iscontainer = false; })", &box, false},
      {R"({ iscontainer = true; contentcount = "0"; })", &box, true},
      {R"({ iscontainer = true; contentcount = "0"; })", &full, false},
      {R"({ repository = "VLT*"; })", &plain, true},
      {R"({ repository = "VLT*"; })", &box, false},
      // Without its cache a criterion is not considered: nothing is left to match.
      {R"({ container = "*"; })", &plain, false},
      {R"({ description = "*"; })", &plain, false},
      // "movedate" only for volumes with flag D, whatever the range.
      {R"({ movedate = "2024-03-01:2024-03-31"; })", &dated, true},
      {R"({ movedate = "2024-04-01:2024-04-30"; })", &dated, false},
      {R"({ movedate = "2024-03-01:2024-03-31"; })", &plain, false},
      {R"({ movedate = "2024-03-01:2024-03-31"; repository = "VLT1"; })", &plain, true},
      {R"({ expirydate = "2024"; })", &plain, true},
      {R"({ expirydate = "not a date"; })", &plain, false},
      {R"({ id = "V0*"; })", nullptr, true},
      {R"({ id = "X*"; })", &plain, false},
      {R"({ skip = true; })", &plain, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeMatches(c.element, c.body), c.expected) << c.element;
  }
}

TEST(ConfigFilter, MoveGroupRelativeToNow) {
  // Taken once so that all the move times below share the same base; ages are written as minutes
  // times 60.
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  KRVO10VolumeBody old = Body(KRVO10FlagMoving);
  old.setMoveTime(now - 120 * 60);
  old.setTargetRepository("VLT1");
  old.setMoveUser("operator");
  // Keeps the repository and user of the older move; only the age changes, from 120 to 10 minutes.
  KRVO10VolumeBody recent = old;
  recent.setMoveTime(now - 10 * 60);
  // Only 10 minutes old, yet it matches time = "60", because the time is left out for internal
  // moves and the move group itself still counts as a criterion.
  KRVO10VolumeBody internal = Body(KRVO10FlagMoving | KRVO10FlagInternalMove);
  internal.setMoveTime(now - 10 * 60);
  // Without the moving flag, no move group matches, not even an empty one.
  const KRVO10VolumeBody still = Body(0);

  // A single time is a lower limit in minutes, and ":60" is an upper limit. In "5:15" an age of 10
  // lies inside; in "10:15" it sits on the limit and is refused.
  struct Case {
    const char* element;
    const KRVO10VolumeBody* body;
    bool expected;
  } cases[] = {
      {R"({ move = { time = "60"; }; })", &old, true},
      {R"({ move = { time = "60"; }; })", &recent, false},
      {R"({ move = { time = "60"; }; })", &internal, true},  // internal moves: time not considered
      {R"({ move = { time = "60"; }; })", &still, false},
      {R"({ move = { time = ":60"; }; })", &recent, true},
      {R"({ move = { time = "5:15"; }; })", &recent, true},
      {R"({ move = { time = "10:15"; }; })", &recent, false},  // strictly between
      {R"({ move = { }; })", &recent, true},                   // the group alone is a criterion
      {R"({ move = { }; })", &still, false},
      {R"({ move = { repository = "VLT?"; userid = "oper*"; }; })", &old, true},
      {R"({ move = { userid = "admin"; }; })", &old, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeMatches(c.element, c.body), c.expected) << c.element;
  }

  std::string trace;
  EXPECT_TRUE(VolumeMatches(R"({ move = { time = "60"; }; })", &old, "V001", nullptr, &trace));
  // The trace shows the age in minutes, not the stored time, and the group adds no line of its
  // own.
  EXPECT_EQ(trace, "TRACE: Element(move.time) Filter(60) Value(120): true\n");
}

TEST(ConfigFilter, ScanFileCriterionCountsItsLookups) {
  KRVO10ScanFile scanFile;
  KRVO10ScanFile_Init(&scanFile);
  scanFile.flags = 0;
  // Uses the customer and medium that VolumeMatches passes, so V001 is found and V002 is not.
  scanFile.Add("C1", "M1", "V001", 0);
  std::string trace;
  EXPECT_TRUE(VolumeMatches(R"({ scanfile = true; })", nullptr, "V001", &scanFile, &trace));
  EXPECT_EQ(trace, "TRACE: Element(scanfile) Value(true): true\n");
  EXPECT_FALSE(VolumeMatches(R"({ scanfile = true; })", nullptr, "V002", &scanFile));
  // A volume that is absent from the scan file satisfies scanfile = false, but the lookup is still
  // counted as a miss.
  EXPECT_TRUE(VolumeMatches(R"({ scanfile = false; })", nullptr, "V002", &scanFile));
  KRVO10ScanFileEntry* entry = nullptr;
  ASSERT_EQ(scanFile.Lookup("C1", "M1", "V001", 0, &entry), 1);
  // The one hit comes from the V001 match above; the direct Lookup just made does not add to it.
  // The two V002 calls account for the two misses.
  EXPECT_EQ(entry->lookups, 1u);
  EXPECT_EQ(scanFile.misses, 2u);
}

TEST(ConfigFilter, EveryTestedCriterionTracesOneLine) {
  KRVO10VolumeBody body = Body(KRVO10FlagContainer);
  body.setCurrentRepository("LIB1");
  body.setContentCount(3);
  // The last write time is left at zero, so it appears as Not-Set and fails its range, while the
  // read time of now lies within a day either side.
  body.setLastReadTime(static_cast<uint32_t>(std::time(nullptr)));
  std::string trace;
  // Five criteria hold and the last one fails, so the result is false although all six leave a
  // trace line.
  EXPECT_FALSE(VolumeMatches(
      R"({ id = "V*"; iscontainer = true; contentcount = "3"; repository = "LIB1";
           lastreadtime = "*-1:*+1"; lastwritetime = "*-1:*+1"; })",
      &body, "V001", nullptr, &trace));
  // Built with the same long date format that the trace uses for times, so the expected text
  // follows the day of the run.
  const std::string day = QelTimeAsString(std::time(nullptr), "%A, %B %d, %Y");
  EXPECT_EQ(trace,
            "TRACE: Element(id) Filter(V*) Value(V001): true\n"
            "TRACE: Element(iscontainer) Value(true): true\n"
            "TRACE: Element(contentcount) Value(3): true\n"
            "TRACE: Element(repository) Filter(LIB1) Value(LIB1): true\n"
            "TRACE: Element(lastreadtime) Filter(*-1:*+1) Value(" +
                day +
                "): true\n"
                "TRACE: Element(lastwritetime) Filter(*-1:*+1) Value(Not-Set): false\n");
}
