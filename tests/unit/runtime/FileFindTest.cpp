/*
 * Runs QelFindFile on a temporary directory whose files have fixed sizes and times, so that sort
 * orders and printed lines can be compared exactly. The fixture fills the directory and
 * initialises the list before each of its tests; a test then searches, sorts and reads the entries
 * back by position. Sorting before reading matters, because a search alone promises no order. The
 * two tests without the fixture cover a pattern that uses a variable from the caller's
 * configuration tree, and name escaping, where a real shell reads each escaped name back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "QelFindFile.h"

namespace {

// Files with distinct sizes and times: name, size, last access, last write.
struct FileSpec {
  const char* name;
  size_t size;
  time_t accessed;
  time_t written;
};

using Names = std::vector<std::string>;

// Names ascend a, b, c; access times and sizes both ascend a, c, b; write times ascend b, c, a.
// SortsByEachKey runs its cases so that neighbours differ, and a Sort that did nothing would show.
// A changed value here changes the orders expected there.
const FileSpec kFiles[] = {
    {"b.csv", 30, 1700000300, 1700000100},
    {"a.csv", 10, 1700000100, 1700000300},
    {"c.csv", 20, 1700000200, 1700000200},
};

class FindFileTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f : kFiles) {
      const std::string path = dir.File(f.name);
      vtest::WriteFile(path, std::string(f.size, 'x'));
      // The access time comes first and the write time second. They are set after the content,
      // since writing the file would move its write time.
      const timespec times[2] = {{f.accessed, 0}, {f.written, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // These two stay outside the pattern "?.csv", which allows one character before the dot. The
    // directory named like a CSV file shows that "*.csv" picks up directories as well.
    vtest::WriteFile(dir.File("notes.txt"), "n");
    mkdir(dir.File("sub.csv").c_str(), 0700);
    ASSERT_TRUE(QelFindFile_Init(list, nullptr, nullptr));
  }
  void TearDown() override { list.Term(); }

  // Walks the positions from 1 until GetAt returns null past the last entry, and keeps what
  // follows the last slash of each path. An empty list gives an empty vector.
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (int n = 1; QelFileEntry* entry = list.GetAt(n); ++n) {
      const std::string path = entry->path;
      names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
  }

  vtest::TempDir dir;
  QelFindFile list;
};

TEST_F(FindFileTest, SortsByEachKey) {
  // The pattern leaves out sub.csv, whose size and times the fixture does not set, so just the
  // three files with known values are sorted.
  ASSERT_TRUE(list.Search((dir.path() + "/?.csv").c_str()));
  ASSERT_EQ(list.list.count, 3u);
  const struct {
    const char* key;
    Names order;
  } cases[] = {
      {"name", {"a.csv", "b.csv", "c.csv"}},
      {"LASTACCESS", {"a.csv", "c.csv", "b.csv"}},
      {"LastWrite", {"b.csv", "c.csv", "a.csv"}},
      {"SIZE", {"a.csv", "c.csv", "b.csv"}},
  };
  for (const auto& c : cases) {
    // The case of the key word does not matter, as the mixed spellings above show. A word that is
    // no key gives QELFINDFILE_UNSORTED, and the real keys tested here lie below it.
    const int key = list.GetSortType(c.key);
    ASSERT_LT(key, QELFINDFILE_UNSORTED) << c.key;
    EXPECT_TRUE(list.Sort(key));
    EXPECT_EQ(Listed(), c.order) << c.key;
  }
  EXPECT_EQ(list.GetSortType("CREATION"), QELFINDFILE_CREATION);
  EXPECT_TRUE(list.Sort(QELFINDFILE_CREATION));  // all 0: any order, nothing lost
  EXPECT_EQ(Listed().size(), 3u);
  EXPECT_EQ(list.GetSortType("DATE"), QELFINDFILE_UNSORTED);
  // Sorting by name first gives the unsorted call a known order to keep.
  list.Sort(QELFINDFILE_NAME);
  EXPECT_TRUE(list.Sort(QELFINDFILE_UNSORTED));  // keeps the order
  EXPECT_EQ(Listed(), (Names{"a.csv", "b.csv", "c.csv"}));

  const QelFileEntry* first = list.GetAt(1);
  // The list keeps its directory with a closing slash and the path has one more before the name,
  // hence the two slashes expected throughout.
  EXPECT_EQ(std::string(first->path), dir.path() + "//a.csv");
  EXPECT_EQ(first->size, 10u);
  EXPECT_EQ(first->lastAccessTime, 1700000100);
  EXPECT_EQ(first->lastWriteTime, 1700000300);
  EXPECT_EQ(first->creationTime, 0);
}

TEST_F(FindFileTest, PatternPositionsAndRepeatedSearch) {
  // The whole file-name pattern takes part; directories match too; "." and ".." never.
  ASSERT_TRUE(list.Search((dir.path() + "/*.csv").c_str()));
  list.Sort(QELFINDFILE_NAME);
  EXPECT_EQ(Listed(), (Names{"a.csv", "b.csv", "c.csv", "sub.csv"}));
  ASSERT_TRUE(list.Search((dir.path() + "/*").c_str()));
  list.Sort(QELFINDFILE_NAME);
  EXPECT_EQ(Listed(), (Names{"a.csv", "b.csv", "c.csv", "notes.txt", "sub.csv"}));
  // This pattern would fit "." and "..", so a count of 0 shows that they are skipped. Finding
  // nothing is still a successful search; a directory that is missing makes Search return false,
  // as the end of this test shows.
  ASSERT_TRUE(list.Search((dir.path() + "/.*").c_str()));
  EXPECT_EQ(list.list.count, 0u);
  EXPECT_FALSE(list.Sort(QELFINDFILE_NAME));  // empty list

  // A second search starts from an empty list.
  ASSERT_TRUE(list.Search((dir.path() + "/?.csv").c_str()));
  // If the second search added to the first, the count below would be 6 instead of 3.
  ASSERT_TRUE(list.Search((dir.path() + "/?.csv").c_str()));
  list.Sort(QELFINDFILE_NAME);
  EXPECT_EQ(list.list.count, 3u);
  EXPECT_EQ(std::string(list.directory), dir.path() + "/");

  // Positive positions count from 1 at the front and negative ones from -1 at the back. With three
  // entries, 3 and -1 are the same entry and -3 is the first; 0, 4 and -4 lie outside and give
  // null.
  const struct {
    int n;
    const char* name;
  } positions[] = {{1, "a.csv"}, {3, "c.csv"}, {-1, "c.csv"}, {-3, "a.csv"},
                   {0, nullptr}, {4, nullptr}, {-4, nullptr}};
  for (const auto& p : positions) {
    const QelFileEntry* entry = list.GetAt(p.n);
    if (p.name == nullptr) {
      EXPECT_EQ(entry, nullptr) << p.n;
    } else {
      ASSERT_NE(entry, nullptr) << p.n;
      EXPECT_EQ(std::string(entry->path), dir.path() + "//" + p.name);
    }
  }

  testing::internal::CaptureStdout();
  // Each line has the position in six digits, the path and the size, in the order left by the last
  // Sort.
  list.Print(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "000001 - " + dir.path() + "//a.csv - 10\n" + "000002 - " + dir.path() +
                "//b.csv - 30\n" + "000003 - " + dir.path() + "//c.csv - 20\n");

  EXPECT_FALSE(list.Search((dir.path() + "/missing/*").c_str()));
}

TEST(QelFindFile, UsesTheCallersTreeAndLeavesItWhole) {
  vtest::TempDir dir;
  vtest::WriteFile(dir.File("in 1.dat"), "x");
  config_t tree;
  config_init(&tree);
  const std::string text = "variable = { base = { value = \"" + dir.path() + "\"; }; };";
  ASSERT_EQ(config_read_string(&tree, text.c_str()), CONFIG_TRUE);
  {
    QelFindFile list;
    ASSERT_TRUE(QelFindFile_Init(list, &tree, nullptr));
    ASSERT_TRUE(list.Search("$base/*.dat"));
    ASSERT_EQ(list.list.count, 1u);
    EXPECT_EQ(std::string(list.GetAt(1)->path), dir.path() + "//in 1.dat");
    // Term may be called twice. Neither call may destroy the tree, because the caller owns it and
    // reads from it again below.
    list.Term();
    list.Term();
  }
  // The variable is still there after Term and the record's end; the tree is destroyed once.
  const char* value = nullptr;
  EXPECT_EQ(config_lookup_string(&tree, "variable.base.value", &value), CONFIG_TRUE);
  EXPECT_EQ(std::string(value), dir.path());
  config_destroy(&tree);
}

TEST(QelFindFile, EscapedNamesStayPathsAndSurviveTheShell) {
  QelFindFile list;
  ASSERT_TRUE(QelFindFile_Init(list, nullptr, nullptr));
  // Each pair is a name and its expected escaped form. Shell characters and blanks get a
  // backslash, while bytes from 0x80 up and "=%+,^" pass unchanged. In the "$VOLUME" case an empty
  // pair of quotes also parts the dollar sign from the word; the shell drops the pair, so the name
  // still reads back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"/data//input-20250101.csv", "/data//input-20250101.csv"},
      {"/data/in 1.csv", "/data/in\\ 1.csv"},
      {"tab\there", "tab\\\there"},
      {"x'; touch pwned; '.csv", "x\\'\\;\\ touch\\ pwned\\;\\ \\'.csv"},
      {"$(touch pwned).csv", "\\$\\(touch\\ pwned\\).csv"},
      {"a\"b\\c`d&e|f<g>h*i?j[k]l{m}n#o~p!q",
       "a\\\"b\\\\c\\`d\\&e\\|f\\<g\\>h\\*i\\?j\\[k\\]l\\{m\\}n\\#o\\~p\\!q"},
      {"caf\xc3\xa9=%+,^", "caf\xc3\xa9=%+,^"},
      {"$VOLUME-ID.csv", "\\$''VOLUME-ID.csv"},
      {"", ""},
  };
  vtest::TempDir cwd;
  for (const auto& [name, escaped] : cases) {
    const std::optional<std::string> got = list.GetEscapedName(name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, escaped) << name;
    // Every escaped name is one word to the shell, read back as the name itself.
    vtest::RunOptions options;
    // The empty name adds no argument at all; printf then prints nothing, which equals the name.
    options.args = {"-c", "printf '%s' " + *got};
    // The shell runs in a directory of its own, so a "touch pwned" that escaped its quoting would
    // leave a file there for the check after the loop.
    options.cwd = cwd.path();
    const auto result = vtest::RunProgram("/bin/sh", options);
    EXPECT_EQ(result.exitCode, 0) << name;
    EXPECT_EQ(result.out, name);
  }
  EXPECT_FALSE(vtest::FileExists(cwd.File("pwned")));
  // These control characters are refused with an empty optional, whereas the tab above is escaped.
  // A backslash could not protect a newline, since the shell removes the two together as a line
  // continuation.
  for (const char* name : {"two\nlines.csv", "cr\r.csv", "esc\x1b.csv", "del\x7f.csv"}) {
    EXPECT_FALSE(list.GetEscapedName(name).has_value()) << name;
  }
  list.Term();
}

}  // namespace
