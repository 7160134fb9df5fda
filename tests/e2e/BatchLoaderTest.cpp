// KRVO10BatchLoader against the stand-in: customers, media types and repositories of the
// "setup" group added or updated, option bits written on every run, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ToolStandin.h"

using vtest::Has;

namespace {

constexpr unsigned kAddCustomer = 1, kUpdateCustomer = 5, kAddMedia = 6, kUpdateMedia = 10,
                   kAddRepository = 18, kUpdateRepository = 22, kLogon = 33;

using Fields = std::map<std::string, std::string>;

// Function codes of the logged requests, in order; only those of `keep` when it is not empty.
std::vector<unsigned> Functions(const ToolStandin& standin, const std::vector<unsigned>& keep) {
  // An empty `keep` lets every code through. Order and repeats are preserved, so callers can
  // compare whole sequences and count how often a code occurs.
  std::vector<unsigned> functions;
  for (unsigned f : standin.Functions()) {
    if (keep.empty() || std::find(keep.begin(), keep.end(), f) != keep.end()) {
      functions.push_back(f);
    }
  }
  return functions;
}

// Logon and list requests are left out, so the expected sequences do not depend on how many lists
// the loader fetches between its changes.
std::vector<unsigned> Changes(const ToolStandin& standin) {
  return Functions(standin, {kAddCustomer, kUpdateCustomer, kAddMedia, kUpdateMedia, kAddRepository,
                             kUpdateRepository});
}

// The settings of the dump's record of a section whose settings include every one of `key`;
// "<none>" as the only field when there is none.
Fields Record(const ToolStandin& standin, const char* section, const Fields& key) {
  // The marker survives only when nothing matches, which lets ExpectFields tell a missing record
  // from one whose settings are absent. If several records match, the last one wins.
  Fields found{{"<none>", ""}};
  for (Fields& fields : standin.DumpSection(section)) {
    bool match = true;
    // Indexing inserts an empty value for an absent setting, so a key value of "" would match a
    // record lacking it. The loop variable has to be a non-const reference for this.
    for (const auto& [name, value] : key) match = match && fields[name] == value;
    if (match) found = fields;
  }
  return found;
}

// Expects the named settings of a record; "" stands for an absent (zero or false) setting.
void ExpectFields(const Fields& record, const Fields& expected, const std::string& what) {
  // A fatal failure here returns from this helper only; the calling test goes on and still checks
  // its other records.
  ASSERT_EQ(record.count("<none>"), 0u) << what << " missing";
  for (const auto& [name, value] : expected) {
    auto it = record.find(name);
    // An absent setting is compared as "". Expecting {"hidden", ""} therefore fails if the dump
    // prints the setting with any value, even "false".
    EXPECT_EQ(it == record.end() ? "" : it->second, value) << what << " " << name;
  }
}

// The customers, media and repositories of the dump, as text.
std::string LoadedRecords(const ToolStandin& standin) {
  // Cutting at "zones = (" keeps the rest of the dump out of comparisons between two runs. If
  // either heading is missing the result is "", which a caller must rule out before comparing.
  const std::string dump = standin.Dump();
  const size_t from = dump.find("customers = ("), to = dump.find("zones = (");
  return from == std::string::npos || to == std::string::npos ? "" : dump.substr(from, to - from);
}

vtest::RunResult Load(ToolStandin& standin, const std::string& setupFile) {
  return standin.Run("KRVO10BatchLoader", {"-c", setupFile});
}

}  // namespace

TEST(KRVO10BatchLoader, AddsWhatIsNewAndUpdatesWhatExists) {
  ToolStandin standin(vtest::FixturePath("loader-server.cfg"));
  vtest::RunResult r = Load(standin, vtest::FixturePath("loader-setup.cfg"));
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  // The order is depth first: a customer, then a media type, then that media type's repositories
  // before the next media type. Parents must go first, because the server refuses a repository
  // whose media type is not there.
  EXPECT_EQ(Changes(standin),
            (std::vector<unsigned>{kUpdateCustomer, kUpdateMedia, kUpdateRepository, kAddRepository,
                                   kAddMedia, kAddCustomer, kAddMedia, kAddRepository}));
  EXPECT_TRUE(Has(r.err, "Updating Media Type: C001.LTO5")) << r.err;
  EXPECT_TRUE(Has(r.err, "Adding Media Type: C002.DLT4")) << r.err;

  // Options absent from a group clear their bits; fields the tree does not name are kept.
  ExpectFields(Record(standin, "customers", {{"id", "C001"}}),
               {{"description", "First customer"},
                {"lockvolumes", "true"},
                {"hidden", ""},
                {"category", "7"}},
               "C001");
  // The expected description stops in mid-word after 40 characters, so this record also pins where
  // a longer text is cut.
  ExpectFields(Record(standin, "customers", {{"id", "C002"}}),
               {{"description", "Second customer with a description of mo"},
                {"realtimecounts", "true"},
                {"nodupglobal", "true"},
                {"lockvolumes", ""}},
               "C002");
  // Bits of the media record that no option key names (nohealth) are not touched.
  ExpectFields(Record(standin, "media", {{"customer", "C001"}, {"id", "LTO5"}}),
               {{"description", "LTO-5 cartridges"},
                {"usesmod43", "true"},
                {"usesman", ""},
                {"nohealth", "true"},
                {"volumes", "12"}},
               "C001.LTO5");
  ExpectFields(
      Record(standin, "media", {{"customer", "C001"}, {"id", "LTO6"}}),
      {{"description", "LTO-6 cartridges"}, {"hidden", "true"}, {"realtimecounts", "true"}},
      "C001.LTO6");
  // The media type has no description, so the check that carries weight here is that the record
  // exists at all.
  ExpectFields(Record(standin, "media", {{"customer", "C002"}, {"id", "DLT4"}}),
               {{"description", ""}}, "C002.DLT4");
  ExpectFields(
      Record(standin, "repositories", {{"customer", "C001"}, {"media", "LTO5"}, {"id", "VLT1"}}),
      {{"description", "Off-site vault"},
       {"primary", "true"},
       {"offsite", ""},
       {"slots", "500"},
       {"next", "LIB1"},
       {"type", "3"}},
      "VLT1");
  // VLT1 and LIB1 name each other as next. Whichever is sent first therefore refers to a partner
  // whose own request is still to come, and both links must end up stored.
  ExpectFields(
      Record(standin, "repositories", {{"customer", "C001"}, {"media", "LTO5"}, {"id", "LIB1"}}),
      {{"description", "Library"},
       {"next", "VLT1"},
       {"type", "2"},
       {"slotted", "true"},
       {"nonext", ""},
       {"voldelete", ""}},
      "LIB1");
  ExpectFields(
      Record(standin, "repositories", {{"customer", "C002"}, {"media", "DLT4"}, {"id", "SHEL"}}),
      {{"offsite", "true"}, {"movecontainercontents", "true"}, {"next", ""}}, "SHEL");
}

TEST(KRVO10BatchLoader, SecondLoadOnlyUpdatesAndChangesNothing) {
  ToolStandin standin(vtest::FixturePath("loader-server.cfg"));
  ASSERT_EQ(Load(standin, vtest::FixturePath("loader-setup.cfg")).exitCode, 0);
  const std::string firstState = LoadedRecords(standin);
  // Without this check, two dumps lacking the sections would compare as "" and "" and the test
  // would pass without proving anything.
  ASSERT_NE(firstState, "");
  // The request log keeps growing over both loads, so the length after the first one marks where
  // the second one's changes begin.
  const size_t firstChanges = Changes(standin).size();

  vtest::RunResult r = Load(standin, vtest::FixturePath("loader-setup.cfg"));
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  const std::vector<unsigned> all = Changes(standin);
  // The same eight records come in the same order as in the first load, with each of the five adds
  // now an update.
  EXPECT_EQ(
      std::vector<unsigned>(all.begin() + static_cast<long>(firstChanges), all.end()),
      (std::vector<unsigned>{kUpdateCustomer, kUpdateMedia, kUpdateRepository, kUpdateRepository,
                             kUpdateMedia, kUpdateCustomer, kUpdateMedia, kUpdateRepository}));
  EXPECT_EQ(LoadedRecords(standin), firstState);
}

TEST(KRVO10BatchLoader, SkipsWhatItCannotLoadAndReportsIt) {
  struct Case {
    const char* name;
    std::string setup;
    std::vector<std::string> standinOptions;
    // 1 as soon as something was skipped or refused, even if other records were loaded.
    int exitCode;
    std::vector<unsigned> changes;
    std::vector<const char*> messages;
  };
  // A missing customers list is reported but ends with 0, whereas one of the wrong type ends with
  // 1. Skipping a record drops what lies below it but not its neighbours: in the second case LTO5
  // is never sent, yet C009 is added. In the third case the repository with id = 5 counts as
  // having no id, because a number is not accepted as one, and neither repository produces a
  // request.
  const Case cases[] = {
      {"no setup.customers", "setup = { };\n", {}, 0, {}, {"No 'setup.customers' section found"}},
      {"customer without id is skipped with its media",
       "setup = { customers = ( { description = \"x\"; media = ( { id = \"LTO5\"; } ); },"
       " { id = \"C009\"; } ); };\n",
       {},
       1,
       {kAddCustomer},
       {"Customer has no 'id' section so skipping"}},
      {"media and repository without id",
       "setup = { customers = ( { id = \"C001\"; media = ( { description = \"x\"; },"
       " { id = \"LTO5\"; repositories = ( { next = \"VLT1\"; }, { id = 5; } ); } ); } ); };\n",
       {},
       1,
       {kUpdateCustomer, kUpdateMedia},
       {"Media has no 'id' section so skipping", "Repository has no 'id' section so skipping"}},
      {"customers that are no list",
       "setup = { customers = \"C001\"; };\n",
       {},
       1,
       {},
       {"'setup.customers' is not a list"}},
      {"media that are no list",
       "setup = { customers = ( { id = \"C001\"; media = 4; } ); };\n",
       {},
       1,
       {kUpdateCustomer},
       {"'media' is not a list so skipping"}},
      // A failed media list makes every media type an add, which the server refuses.
      {"failed media refresh",
       "setup = { customers = ( { id = \"C001\"; media = ( { id = \"LTO5\"; } ); } ); };\n",
       {"--fault", "8:16"},
       1,
       {kUpdateCustomer, kAddMedia},
       {"Cache Refresh failed: ", "Add failed: "}},
  };
  for (const Case& c : cases) {
    // A new server for each case, so that the logged changes and the existing C001 are not
    // affected by earlier cases.
    ToolStandin standin(vtest::FixturePath("loader-server.cfg"), c.standinOptions);
    const std::string setup = standin.File("setup.cfg");
    vtest::WriteFile(setup, c.setup);
    vtest::RunResult r = Load(standin, setup);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.Describe() << r.err;
    // Exactly one logon even when there is nothing to load: the content of the setup tree is
    // judged after logging on, unlike the bad arguments tested below.
    EXPECT_EQ(Functions(standin, {kLogon}).size(), 1u) << c.name;
    EXPECT_EQ(Changes(standin), c.changes) << c.name;
    for (const char* message : c.messages) EXPECT_TRUE(Has(r.err, message)) << c.name << r.err;
    EXPECT_TRUE(Has(r.err, "Program ended with (RC=" + std::to_string(c.exitCode) + ")")) << c.name;
  }
}

// Every change the server refuses, an add as much as an update, is counted in the run's
// "Run incomplete" line.
TEST(KRVO10BatchLoader, RefusedChangesAreCountedAsRefused) {
  // The number before the colon in a fault is the function code it hits, as in the constants
  // above: 6 is kAddMedia and 10 is kUpdateMedia. With failed media lists, LTO5 is sent as an add
  // although it exists and is refused, while LTO6 and DLT4 really are new, which leaves one
  // refusal.
  struct Case {
    const char* name;
    std::vector<std::string> standinOptions;
    const char* incomplete;
  } cases[] = {
      // Two media adds, then the repository add of a media type that is not there.
      {"refused adds", {"--fault", "6:16"}, "Lists Failed(2) Updates Refused(3) "},
      {"refused update", {"--fault", "10:16"}, "Lists Failed(0) Updates Refused(1) "},
      {"failed media lists make every media an add",
       {"--fault", "8:16"},
       "Lists Failed(5) Updates Refused(1) "},
  };
  for (const Case& c : cases) {
    ToolStandin standin(vtest::FixturePath("loader-server.cfg"), c.standinOptions);
    vtest::RunResult r = Load(standin, vtest::FixturePath("loader-setup.cfg"));
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.Describe() << r.err;
    // The expected text runs from the start of the line through both counters, so a refusal
    // counted under the wrong heading fails as well.
    EXPECT_TRUE(Has(r.err, std::string("Run incomplete: ") + c.incomplete)) << c.name << r.err;
  }
}

TEST(KRVO10BatchLoader, BadArgumentsEndBeforeLogon) {
  struct Case {
    const char* name;
    std::string setup;  // written to the option's file unless empty
    // False runs the program without -c, true passes a path whether or not a file was written
    // there.
    bool fileGiven;
    const char* message;
  };
  const Case cases[] = {
      {"no configuration file option", "", false, ""},
      {"missing configuration file", "", true, ""},
      {"unparsable configuration file", "setup = { customers = ( ;\n", true,
       "Load of config file failed"},
  };
  for (const Case& c : cases) {
    ToolStandin standin(vtest::FixturePath("loader-server.cfg"));
    const std::string setup = standin.File("setup.cfg");
    // The missing-file case relies on this: its setup is empty, so the path is passed on but
    // nothing is created.
    if (!c.setup.empty()) vtest::WriteFile(setup, c.setup);
    vtest::RunResult r = c.fileGiven ? Load(standin, setup) : standin.Run("KRVO10BatchLoader", {});
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.Describe() << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << c.name << r.err;
    // An unusable configuration must be noticed before the server is contacted, so not even a
    // logon may appear in the log.
    EXPECT_TRUE(Functions(standin, {kLogon}).empty()) << c.name;
  }
}
