// KRVO10Catalog_NBU: NetBackup listings into the local catalog store and to the stand-in.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CatalogStore.h"
#include "CatalogStoreRuns.h"
#include "CatalogSupport.h"
#include "KRVO10Error.h"

namespace {

using vtest::RunResult;

// A reference to the shared list, so a test that needs a further option such as -F copies it into
// a vector of its own before adding to it.
const std::vector<std::string>& kDefaults = kCatalogDefaults;

// Runs the program against the store in home. The time limit of 60 seconds suits a single run; the
// test with runs side by side passes five minutes, and the test that follows a killed run passes
// 30 seconds to hold the recovery to a tighter limit.
RunResult RunDatabase(const std::string& home, const std::string& input,
                      const std::vector<std::string>& extra = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  vtest::RunOptions o = CatalogStoreRun(home, input, extra);
  o.timeout = timeout;
  return vtest::RunProgram("KRVO10Catalog_NBU", o);
}

std::string Fixture(const char* name) { return vtest::ReadFile(vtest::FixturePath(name)); }

// The cast keeps the low 32 bits, so a packed date with its two top bits set compares equal to the
// unsigned value that Made builds.
uint32_t U32(const std::string& s, size_t at) { return static_cast<uint32_t>(RecordInt(s, at, 4)); }

// Texts of the dictionary by number, and the number of a text.
struct Texts {
  std::map<uint32_t, std::string> byNumber;
  // A linear search from number to text, enough for the few texts of a fixture. It gives 0 for a
  // text that is not there; the numbers start at 1, so a field that holds a real number then fails
  // the comparison instead of matching by chance.
  uint32_t Of(const std::string& text) const {
    for (const auto& [n, t] : byNumber)
      if (t == text) return n;
    return 0;
  }
};

// Packs a date the way the records hold it: both top bits set, the day from bit 24, the month from
// bit 16, the year in the low 16 bits. Made(2021, 2, 1) is 0xC0000000 | 0x01000000 | 0x00020000 |
// 0x7E5 = 0xC10207E5. A day up to 31 needs five bits, so it does not reach the two top ones.
constexpr uint32_t Made(int year, int month, int day) {
  return 0xC0000000u | static_cast<uint32_t>(day) << 24 | static_cast<uint32_t>(month) << 16 |
         static_cast<uint32_t>(year);
}

}  // namespace

TEST(KRVO10Catalog_NBU, StoresImagesAndFragmentsInTheCatalogDatabase) {
  vtest::TempDir home;
  CatalogStore store(home.path());
  RunResult r = RunDatabase(home.path(), Fixture("catalog-nbu-images.txt"));
  // The exit code is 1 for a complete run and for one that could not open its store, so it proves
  // little alone; the log lines and the stored records below tell the two apart.
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.out << r.err;
  EXPECT_NE(r.err.find("Database Environment Open Status: "), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("Database(Catalog File Database AIX) File(KRVO10.catalog-file-aix) Open "
                       "Status: "),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(r.err.find("Logging on"), std::string::npos);
  // The repeated image is announced once; the image without accepted fragments never.
  EXPECT_NE(r.err.find("New Backup: hostA_2021-01-01-00:00:00"), std::string::npos);
  // The second search starts one character after the first hit, so finding nothing means a single
  // announcement. It relies on the check above: without a first hit, npos + 1 wraps to 0 and this
  // would pass as well.
  EXPECT_EQ(r.err.find("New Backup: hostA", r.err.find("New Backup: hostA") + 1),
            std::string::npos);
  EXPECT_EQ(r.err.find("New Backup: hostB"), std::string::npos);
  EXPECT_NE(r.err.find("New Backup: hostC"), std::string::npos);

  Texts texts{store.Dictionary()};
  // Every text once, numbered in the order first met.
  EXPECT_EQ(texts.byNumber,
            (std::map<uint32_t, std::string>{
                {1, "hostA"}, {2, "LBL1"}, {3, "LBL2"}, {4, "hostC"}, {5, "LBL3"}}));
  // The second dictionary file must hold as many entries as the first, one for each text.
  EXPECT_EQ(store.Read("KRVO10.dictionary-data").size(), 5u);

  const CatalogStore::Pairs images = store.Read("KRVO10.catalog");
  // An assertion that stops the test, because the lines below index into the vector. The same
  // holds for the size checks on keys and data, whose fields are read at fixed offsets.
  ASSERT_EQ(images.size(), 2u);
  const auto& [imageKey, imageData] = images[0];
  // The 16 bytes are the text C001 (4), the backup time (8) and the dictionary number of the
  // client (4). The client name itself is only in the dictionary.
  ASSERT_EQ(imageKey.size(), 16u);
  ASSERT_EQ(imageData.size(), 24u);
  EXPECT_EQ(RecordText(imageKey, 0, 4), "C001");
  EXPECT_EQ(RecordInt(imageKey, 4, 8), 1609459200);
  EXPECT_EQ(U32(imageKey, 12), 1u);
  EXPECT_EQ(U32(imageData, 0), 0u);
  EXPECT_EQ(U32(imageData, 4), Made(2021, 2, 1));
  EXPECT_EQ(RecordInt(imageData, 8, 8), 4096);
  // The labels are compared through the dictionary, so this checks the reference from image to
  // text and not just a number.
  EXPECT_EQ(U32(imageData, 16), texts.Of("LBL1"));
  EXPECT_EQ(U32(imageData, 20), texts.Of("LBL2"));
  // A time of 0 gives the date of the day of the run.
  EXPECT_EQ(U32(images[1].second, 4) & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(store.Read("KRVO10.catalog-id").size(), 2u);

  const CatalogStore::Pairs extents = store.Read("KRVO10.catalog-extent");
  // Four fragments for two images: three of hostA and one of hostC.
  ASSERT_EQ(extents.size(), 4u);
  // The rows stand in key order, not in the order of the listing: volume first, then client, then
  // fragment before copy. So fragment 1 of copy 2 on VOL002 comes before fragment 65535 of copy 1,
  // though the listing has them the other way round. The last index shows that only 16 bits are
  // kept: 70001 - 65536 = 4465.
  struct Expected {
    const char* volume;
    uint32_t client;
    uint16_t fragment, copy;
    uint32_t index;
  } expected[] = {
      {"NOSUCH", 4, 1, 1, 2},
      {"VOL001", 1, 1, 1, 7},
      {"VOL002", 1, 1, 2, 8},
      {"VOL002", 1, 65535, 1, 70001 & 0xFFFF},
  };
  for (size_t n = 0; n < extents.size(); ++n) {
    const auto& [key, data] = extents[n];
    const Expected& e = expected[n];
    // The fields add up to 34 bytes: C001 (4), LTO5 (4), volume (10), backup time (8), client
    // number (4), fragment (2) and copy (2). A change to one width moves the offsets read below.
    ASSERT_EQ(key.size(), 34u);
    ASSERT_EQ(data.size(), 12u);
    EXPECT_EQ(RecordText(key, 0, 4), "C001");
    EXPECT_EQ(RecordText(key, 4, 4), "LTO5");
    EXPECT_EQ(RecordText(key, 8, 10), e.volume);
    EXPECT_EQ(U32(key, 26), e.client) << e.volume;
    EXPECT_EQ(RecordInt(key, 30, 2), e.fragment) << e.volume;
    EXPECT_EQ(RecordInt(key, 32, 2), e.copy) << e.volume;
    EXPECT_EQ(U32(data, 0), e.index);
    EXPECT_EQ(U32(data, 4), 0u);
    EXPECT_EQ(U32(data, 8), e.index);
  }
  // Row 1 is the fragment of hostA on VOL001, so its time must be that of the image of hostA.
  EXPECT_EQ(RecordInt(extents[1].first, 18, 8), 1609459200);
  // The index by image holds every fragment under its image's key.
  const CatalogStore::Pairs byImage = store.Read("KRVO10.catalog-extent-time");
  // Still four entries for two images: the key of hostA repeats for its three fragments, so this
  // index has to accept duplicate keys.
  ASSERT_EQ(byImage.size(), 4u);
  EXPECT_EQ(byImage[0].first, imageKey);
}

// Runs the same listing with and without -d. The option adds one entry, number 2, which has a
// directory but no file name. Without it the entry is left out and its number stays unused, so the
// files keep the numbers 1, 3 and 4 in both cases.
TEST(KRVO10Catalog_NBU, StoresFilesWithTheirDirectoryAndNameNumbers) {
  struct Case {
    std::vector<std::string> options;
    size_t files;
  } cases[] = {{{"-F"}, 3}, {{"-F", "-d"}, 4}};
  for (const Case& c : cases) {
    vtest::TempDir home;
    CatalogStore store(home.path());
    RunResult r = RunDatabase(home.path(), Fixture("catalog-nbu-files.txt"), c.options);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("New Backup: hostA_2021-01-01-00:00:00"), std::string::npos);
    Texts texts{store.Dictionary()};
    EXPECT_EQ(store.Read("KRVO10.catalog").size(), 1u);
    const CatalogStore::Pairs files = store.Read("KRVO10.catalog-file");
    ASSERT_EQ(files.size(), c.files);
    EXPECT_EQ(store.Read("KRVO10.catalog-file-aix").size(), c.files);
    // Collected by the number in the key, so that the checks below do not depend on which entries
    // a case stores.
    std::map<uint32_t, std::string> bySequence;
    for (const auto& [key, data] : files) {
      // The 16 bytes of the image's key followed by the number of the file (4), which ties each
      // file to its image.
      ASSERT_EQ(key.size(), 20u);
      ASSERT_EQ(data.size(), 40u);
      EXPECT_EQ(RecordText(key, 0, 4), "C001");
      EXPECT_EQ(RecordInt(key, 4, 8), 1609459200);
      EXPECT_EQ(U32(key, 12), texts.Of("hostA"));
      bySequence[U32(key, 16)] = data;
    }
    // The reference stays valid while later lookups with [] add entries, since a std::map does not
    // move its elements.
    const std::string& first = bySequence[1];
    EXPECT_EQ(U32(first, 0), texts.Of("/a/b/"));
    EXPECT_EQ(U32(first, 4), texts.Of("c.txt"));
    EXPECT_EQ(RecordInt(first, 8, 8), 512);
    EXPECT_EQ(RecordInt(first, 16, 8), 2);
    EXPECT_EQ(RecordInt(first, 32, 8), 4);
    // A blank in the path does not move the numbers after it.
    const std::string& spaced = bySequence[3];
    EXPECT_EQ(U32(spaced, 4), texts.Of("my file.txt"));
    EXPECT_EQ(RecordInt(spaced, 8, 8), 700);
    EXPECT_EQ(RecordInt(spaced, 32, 8), 7);
    // The same file name in another directory keeps its number.
    EXPECT_EQ(U32(bySequence[4], 4), U32(first, 4));
    EXPECT_NE(U32(bySequence[4], 0), U32(first, 0));
    // Uses count because [] would insert an empty entry for 2 and so hide that it was absent. For
    // the same reason bySequence[2] is read only in the case that has it.
    EXPECT_EQ(bySequence.count(2), c.files == 4 ? 1u : 0u);
    if (c.files == 4) {
      // 0 is no dictionary number, so it marks an entry without a file name.
      EXPECT_EQ(U32(bySequence[2], 4), 0u);
    }
  }
}

// Each image has a backup time of its own, so no two share a key and a record lost or doubled
// between two loads changes the counts.
TEST(KRVO10Catalog_NBU, StoresManyImagesAcrossBulkLoads) {
  vtest::TempDir home;
  CatalogStore store(home.path());
  std::string input;
  for (int n = 0; n < 2500; ++n) {
    const std::string time = std::to_string(1600000000 + n);
    input += "IMAGE host" + std::to_string(n % 7) + " 3 x y 0 L 0 x x L2 0 0 " + time +
             " 0 0 0 0 10 end\nFRAG 1 1 10 0 0 0 1 VOL001 end\n";
  }
  RunResult r = RunDatabase(home.path(), input);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(store.Read("KRVO10.catalog").size(), 2500u);
  EXPECT_EQ(store.Read("KRVO10.catalog-extent").size(), 2500u);
  // Seven client names, as n % 7 runs from 0 to 6, and the two labels L and L2 make nine texts,
  // however many images repeat them.
  EXPECT_EQ(store.Dictionary().size(), 9u);
}

// Runs on one environment at once: each has images of its own (its own backup times) with
// client names that every run shares and labels partly shared, partly its own. All of them
// finish, and every image, fragment and text is stored exactly once.
TEST(KRVO10Catalog_NBU, ConcurrentRunsFinishAndStoreEverythingOnce) {
  constexpr int kImages = 3000;
  // Each number of runs starts with an empty home, so the counts of the second round do not
  // include the first.
  for (const int runs : {2, 4}) {
    SCOPED_TRACE(std::to_string(runs) + " runs");
    vtest::TempDir home;
    CatalogStore store(home.path());
    std::map<int64_t, std::string> clientOf;  // by backup time
    std::set<std::string> texts;
    std::vector<std::string> inputs(runs);
    for (int run = 0; run < runs; ++run) {
      for (int n = 0; n < kImages; ++n) {
        // The runs lie 1000000 seconds apart and each uses only 3000 of them, so no backup time
        // occurs twice. The maps below use the time as the identity of an image and depend on
        // this.
        const int64_t time = 1600000000 + run * 1000000 + n;
        const std::string client = "host" + std::to_string(n % 23);
        const std::string policy = "POL" + std::to_string(n % 5);
        // Ten images in a row share a label and the run number keeps it apart from other runs,
        // which gives 300 labels a run. With the 23 clients and 5 policies that all runs share,
        // two runs expect 23 + 5 + 600 = 628 texts.
        const std::string label = "R" + std::to_string(run) + "-" + std::to_string(n / 10);
        clientOf[time] = client;
        texts.insert({client, policy, label});
        inputs[run] += "IMAGE " + client + " 3 x y 0 " + policy + " 0 x x " + label + " 0 0 " +
                       std::to_string(time) + " 0 0 0 0 10 end\nFRAG 1 1 10 0 0 0 1 VOL" +
                       std::to_string(n % 50) + " end\n";
      }
    }
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<RunResult> results(runs);
    {
      std::vector<std::thread> threads;
      for (int run = 0; run < runs; ++run) {
        // The run number is captured by value because the loop changes it while the threads work;
        // the rest is captured by reference and outlives them.
        threads.emplace_back([&, run] {
          results[run] = RunDatabase(home.path(), inputs[run], {}, std::chrono::minutes(5));
        });
      }
      // Every thread is joined before a result is read. A std::thread destroyed while still
      // joinable would end the whole test program.
      for (std::thread& thread : threads) thread.join();
    }
    for (const RunResult& r : results) {
      ASSERT_EQ(r.exitCode, 1) << r.Describe();
      // The exit code does not show a failed load, so the log is searched for the messages that
      // one leaves.
      EXPECT_EQ(r.err.find("Bulk Put"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Catalog store failed"), std::string::npos) << r.err;
    }

    const std::map<uint32_t, std::string> dictionary = store.Dictionary();
    std::set<std::string> stored;
    for (const auto& [number, text] : dictionary) stored.insert(text);
    // Counts the expected texts that are not stored. Together with the equal sizes below this
    // rules out duplicates: if all texts are there and the dictionary is no larger than the set,
    // each has exactly one number.
    size_t absent = 0;
    for (const std::string& text : texts) absent += stored.count(text) == 0 ? 1 : 0;
    EXPECT_EQ(absent, 0u);
    EXPECT_EQ(dictionary.size(), texts.size());  // no text twice
    EXPECT_EQ(store.Read("KRVO10.dictionary-data").size(), texts.size());
    // An unknown number gives an empty text, so a broken reference is counted as a wrong client
    // and does not end the test with an exception.
    auto textOf = [&](uint32_t number) {
      const auto found = dictionary.find(number);
      return found == dictionary.end() ? std::string() : found->second;
    };
    // Images of the inputs not stored as they should be.
    auto missing = [&](const std::map<int64_t, std::string>& got) {
      size_t count = 0;
      for (const auto& [time, client] : clientOf) {
        const auto found = got.find(time);
        count += found == got.end() || found->second != client ? 1 : 0;
      }
      return count;
    };

    // One image per backup time, naming its client and both labels.
    std::map<int64_t, std::string> imageClients;
    for (const auto& [key, data] : store.Read("KRVO10.catalog")) {
      // An image that lacks one of its labels is entered with an empty client. No expected client
      // is empty, so missing() counts it.
      const bool labelled = U32(data, 16) != 0 && U32(data, 20) != 0;
      imageClients[RecordInt(key, 4, 8)] = labelled ? textOf(U32(key, 12)) : "";
    }
    EXPECT_EQ(imageClients.size(), clientOf.size());
    EXPECT_EQ(missing(imageClients), 0u);
    // One fragment per image, under the image's client.
    std::map<int64_t, std::string> extentClients;
    // Counted apart from the map, which would fold two fragments with the same backup time into
    // one entry and hide a fragment stored twice.
    size_t extents = 0;
    for (const auto& [key, data] : store.Read("KRVO10.catalog-extent")) {
      extentClients[RecordInt(key, 18, 8)] = textOf(U32(key, 26));
      ++extents;
    }
    EXPECT_EQ(extents, clientOf.size());
    EXPECT_EQ(missing(extentClients), 0u);
  }
}

// A run ended by a signal while it has the store open (just opened, or in the middle of its
// loads) leaves the store usable: the next run recovers it if needed and stores its entries,
// well within the time a scheduler allows.
TEST(KRVO10Catalog_NBU, ARunEndedBySignalLeavesTheStoreUsable) {
  // Large enough that the signal arrives while the run still has work left; the assertion on the
  // number of announcements checks that it did.
  constexpr int kImages = 20000;
  const std::string input = CatalogImages(kImages);
  struct Moment {
    const char* name;
    std::function<bool(const RunResult&)> reached;
  } moments[] = {
      {"store opened",
       [](const RunResult& r) {
         return r.err.find("File(KRVO10.catalog-file-aix) Open Status") != std::string::npos;
       }},
      {"loading", [&](const RunResult& r) { return Occurrences(r.err, "New Backup") >= 200; }},
  };
  for (const int signal : {SIGKILL, SIGTERM}) {
    for (const Moment& moment : moments) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " when " + moment.name);
      vtest::TempDir home;
      CatalogStore store(home.path());
      vtest::RunOptions o = CatalogStoreRun(home.path(), input);
      o.signal = signal;
      o.signalWhen = moment.reached;
      const RunResult first = vtest::RunProgram("KRVO10Catalog_NBU", o);
      ASSERT_FALSE(first.timedOut);
      // Fewer announcements than images proves that the run was cut short. Otherwise the test
      // would pass without having interrupted anything.
      ASSERT_LT(Occurrences(first.err, "New Backup"), size_t{kImages})
          << "the signal came after the end";

      // The second run uses another input, so what it stores can be told from what the first one
      // left behind.
      const RunResult second =
          RunDatabase(home.path(), Fixture("catalog-nbu-images.txt"), {}, std::chrono::seconds(30));
      ASSERT_FALSE(second.timedOut) << second.err;
      EXPECT_EQ(second.exitCode, 1) << second.Describe();
      EXPECT_NE(second.err.find("Program ended with (RC=1)"), std::string::npos) << second.err;
      // The image of hostA in the fixture has the backup time 1609459200, so a range of one second
      // finds exactly that one.
      EXPECT_EQ(StoredImages(store, 1609459200, 1609459201), 1u) << second.err;
    }
  }
}

// One case has no environment at all, the other an environment that lacks a single database file.
// Both must stop before the first image is announced.
TEST(KRVO10Catalog_NBU, AStoreThatCannotBeOpenedEndsTheRun) {
  struct Case {
    bool environment;
    std::string missing;
    std::string status;
  } cases[] = {
      {false, "", "Database Environment Open Status: "},
      {true, "KRVO10.catalog-extent",
       "Database(Catalog Extent Database) File(KRVO10.catalog-extent) Open Status: "},
  };
  for (const Case& c : cases) {
    vtest::TempDir home;
    // The object lives for this statement only; the run works on what its constructor left in
    // home. Without an environment, home stays empty.
    if (c.environment) CatalogStore store(home.path(), c.missing);
    RunResult r = RunDatabase(home.path(), Fixture("catalog-nbu-images.txt"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const size_t at = r.err.find(c.status);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The search starts at the failed open, because in the second case the environment and other
    // files may have opened with success before it.
    EXPECT_EQ(r.err.find("Status: Success", at), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("New Backup"), std::string::npos);
    EXPECT_TRUE(LoggedAsError(r.err, "Catalog run failed before any entry was processed")) << r.err;
  }
}

TEST(KRVO10Catalog_NBU, SendsImagesAndFragmentsToTheServer) {
  CatalogStandin standin;
  RunResult r = standin.Run("KRVO10Catalog_NBU", kDefaults, Fixture("catalog-nbu-images.txt"));
  EXPECT_EQ(r.exitCode, 1) << r.Describe() << r.err;
  // The import report, then the processed volumes.
  EXPECT_EQ(r.out,
            "hostA_1609459200,,,,4096,,Request OK,\n"
            ",1,1,LTO5.VOL001,2048,7,Request OK,\n"
            ",1,65535,LTO5.VOL002,1024,4465,Request OK,\n"
            ",2,1,LTO5.VOL002,2048,8,Request OK,\n"
            "hostC_1609466400,,,,77,,Request OK,\n"
            ",1,1,LTO5.NOSUCH,300,2," +
                std::string(KRVO10StrError(4)) + ",\n" +
                "1,C001.LTO5.NOSUCH,1,1,,\n"
                "2,C001.LTO5.VOL001,1,1,,\n"
                "3,C001.LTO5.VOL002,2,1,Appears more than once in Scan-File,\n\n");
  // The server gets the texts themselves in fields of 256 bytes, where the local store holds
  // dictionary numbers. The offsets here are therefore not those of the stored records.
  const std::vector<std::string> images = standin.SentData(155);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(RecordText(images[0], 0, 4), "C001");
  EXPECT_EQ(RecordInt(images[0], 4, 8), 1609459200);
  EXPECT_EQ(RecordText(images[0], 12, 256), "hostA");
  EXPECT_EQ(RecordInt(images[0], 272, 8), 4096);
  EXPECT_EQ(U32(images[0], 280), Made(2021, 2, 1));
  EXPECT_EQ(RecordText(images[0], 284, 256), "LBL1");
  EXPECT_EQ(RecordText(images[0], 540, 256), "LBL2");
  const std::vector<std::string> extents = standin.SentData(156);
  ASSERT_EQ(extents.size(), 4u);
  // Requests follow the order of the listing, so fragment 65535 is the second here, while it is
  // the last one in the key order of the store.
  EXPECT_EQ(RecordText(extents[1], 8, 10), "VOL002");
  EXPECT_EQ(RecordText(extents[1], 26, 256), "hostA");
  EXPECT_EQ(RecordInt(extents[1], 282, 2), 65535);
  EXPECT_EQ(RecordInt(extents[1], 286, 8), 1024);
  EXPECT_EQ(U32(extents[1], 294), 4465u);
}

TEST(KRVO10Catalog_NBU, SendsFilesToTheServer) {
  CatalogStandin standin;
  std::vector<std::string> options = kDefaults;
  options.push_back("-F");
  RunResult r = standin.Run("KRVO10Catalog_NBU", options, Fixture("catalog-nbu-files.txt"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out,
            "hostA_1609459200,,0,,Request OK,\n"
            "hostA_1609459200,1,512,/a/b/c.txt,Request OK,\n"
            "hostA_1609459200,3,700,/a/my file.txt,Request OK,\n"
            "hostA_1609459200,4,1,/x/y/c.txt,Request OK,\n");
  const std::vector<std::string> files = standin.SentData(174);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(RecordText(files[1], 0, 4), "C001");
  EXPECT_EQ(RecordInt(files[1], 4, 8), 1609459200);
  EXPECT_EQ(RecordText(files[1], 12, 256), "hostA");
  EXPECT_EQ(U32(files[1], 268), 3u);
  // The path is sent whole, blank included, where the store splits it into a directory and a name.
  EXPECT_EQ(RecordText(files[1], 272, 256), "/a/my file.txt");
  EXPECT_EQ(RecordInt(files[1], 528, 8), 700);
  EXPECT_EQ(U32(files[1], 536), 3u);
  // The numbers that follow the path in the listing must arrive in their own fields, which fails
  // if the blank in the path is taken for a separator.
  EXPECT_EQ(RecordInt(files[1], 540, 8), 5);
  EXPECT_EQ(RecordInt(files[1], 556, 8), 7);
}

TEST(KRVO10Catalog_NBU, ReadsUtf16Input) {
  vtest::TempDir home;
  CatalogStore store(home.path());
  // The byte order mark of little-endian UTF-16. Each byte of the fixture then becomes a low byte
  // followed by a zero high byte, which is correct UTF-16 for ASCII text. The counts must equal
  // those of the plain input.
  std::string input = "\xFF\xFE";
  for (char c : Fixture("catalog-nbu-images.txt")) {
    input.push_back(c);
    input.push_back('\0');
  }
  RunResult r = RunDatabase(home.path(), input);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(store.Read("KRVO10.catalog").size(), 2u);
  EXPECT_EQ(store.Read("KRVO10.catalog-extent").size(), 4u);
}

// The library's cause is logged, not written to standard output, with a level-0 line that says
// how much was stored.
TEST(KRVO10Catalog_NBU, AFailedBulkLoadEndsTheRun) {
  vtest::TempDir home;
  // The third argument names the file whose load is to fail; the environment and all files still
  // open, so the run gets as far as its first loads.
  CatalogStore store(home.path(), "", "KRVO10.catalog-extent");
  RunResult r = RunDatabase(home.path(), Fixture("catalog-nbu-images.txt"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const size_t cause = r.err.find("Bulk Put: ");
  ASSERT_NE(cause, std::string::npos) << r.err;
  // The level mark stands 11 characters before the message. The cause is logged as W-, and only
  // the summary checked next is logged as an error.
  EXPECT_EQ(r.err.compare(cause - 11, 2, "W-"), 0) << r.err;
  EXPECT_TRUE(LoggedAsError(r.err, "Catalog store failed: Invalid argument (2 entries stored)"))
      << r.err;
  EXPECT_NE(r.err.find("Program ended with (RC=1)"), std::string::npos);
  // The images were loaded before the fragments failed.
  EXPECT_EQ(store.Read("KRVO10.catalog").size(), 2u);
  // None of the four fragments may appear in the index by image, as their own file took none.
  EXPECT_EQ(store.Read("KRVO10.catalog-extent-time").size(), 0u);
}

// The file import heading has no notes: in a PDF it gets its title bookmark and no notes one.
TEST(KRVO10Catalog_NBU, TheFileImportHeadingHasNoNotes) {
  CatalogStandin standin;
  std::vector<std::string> options = kDefaults;
  options.push_back("-F");
  const std::string pdf = standin.File("import.pdf");
  RunResult r = standin.Run("KRVO10Catalog_NBU", options, Fixture("catalog-nbu-files.txt"),
                            {{"KRVOREPORTFORMAT", "PDF"}, {"KRVOPDFOUTPUTPATH", pdf}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string raw = vtest::ReadFile(pdf);
  // Shows that the titles can be found as plain text in the PDF. Without this check, the absence
  // of an empty title below would prove nothing.
  EXPECT_NE(raw.find("/Title (NetBackup File Import)"), std::string::npos);
  EXPECT_EQ(raw.find("/Title ()"), std::string::npos);
}
