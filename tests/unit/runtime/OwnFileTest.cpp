// Files a run makes: created new under a fresh name, removed only while they are its own, and
// outputs put in place whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Harness.h"
#include "QelOutputFile.h"
#include "QelOwnFile.h"

namespace {

// lstat looks at the name itself, so a link gives its own inode and not its target's. A failed
// lookup gives 0, which is why callers take the number while the file is known to exist.
ino_t Inode(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// The third argument chooses what a taken name means. With true the name is rewritten to the next
// free one (report.pdf becomes report-1.pdf) and a stream comes back; with false the call returns
// -1 and leaves EEXIST in errno.
TEST(QelCreateNew, TakenNamesGetTheNextFreshNameBeforeTheExtension) {
  vtest::TempDir dir;
  struct Case {
    std::string name;
    std::string fresh;
  } cases[] = {
      {dir.File("report.pdf"), dir.File("report-1.pdf")},
      {dir.File(".hidden"), dir.File(".hidden-1")},  // a leading dot starts no extension
      {dir.File("log"), dir.File("log-1")},
  };
  for (const Case& c : cases) {
    vtest::WriteFile(c.name, "taken\n");
    // The name is passed by reference and changed by the call, so a copy goes in and c.name stays
    // usable for the checks.
    std::string name = c.name;
    FILE* file = QelCreateNewStream(name, 0600, true);
    ASSERT_NE(file, nullptr) << c.name;
    std::fclose(file);
    EXPECT_EQ(name, c.fresh);
    EXPECT_EQ(vtest::ReadFile(c.name), "taken\n");
    std::string again = c.name;
    const int fd = QelCreateNew(again, 0600, false);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EEXIST);
  }
}

// Ownership belongs to the file that was made, not to its name. The three parts cover removal by
// the destructor, a file released with Keep, and a name that now holds something else.
TEST(QelOwnFile, RemovedUnlessKeptAndNeverOnceTheNameHoldsAnotherFile) {
  vtest::TempDir dir;
  std::string made;
  {
    QelOwnFile file;
    ASSERT_TRUE(file.CreateTemporary(dir.path(), "own-", 0600));
    // The name is copied out because the object is gone when the check after the block needs it.
    made = file.name();
    EXPECT_TRUE(vtest::FileExists(made));
  }
  EXPECT_FALSE(vtest::FileExists(made));  // not kept: gone

  {
    QelOwnFile file;
    ASSERT_TRUE(file.CreateNew(dir.File("kept.txt"), 0644, false));
    file.Keep();
  }
  EXPECT_TRUE(vtest::FileExists(dir.File("kept.txt")));

  // Another file put under the name since (a rename over it) is not this run's to remove.
  QelOwnFile file;
  ASSERT_TRUE(file.CreateNew(dir.File("taken-over.txt"), 0644, false));
  // The second file is made while the first still exists, so the two cannot share an inode number.
  // After the rename the name leads to a different file than the one created.
  vtest::WriteFile(dir.File("other"), "another's\n");
  ASSERT_EQ(std::rename(dir.File("other").c_str(), dir.File("taken-over.txt").c_str()), 0);
  // Both ways of removing are tried, the one for the whole run and then the object's own. Neither
  // may delete what now stands under the name.
  QelOwnFile_RemoveAll();
  file.Remove();
  EXPECT_EQ(vtest::ReadFile(dir.File("taken-over.txt")), "another's\n");

  // Nor is a FIFO or link standing there.
  QelOwnFile gone;
  ASSERT_TRUE(gone.CreateNew(dir.File("fifo"), 0644, false));
  // mkfifo fails with EEXIST on a taken name, so the run's own file has to go first.
  ASSERT_EQ(unlink(dir.File("fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  gone.Remove();
  // The FIFO is examined with lstat and never opened, since opening one for reading waits until a
  // writer comes.
  struct stat info;
  ASSERT_EQ(lstat(dir.File("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Output goes elsewhere until Commit puts it under the real name. Abandon drops it, and the old
// file then keeps its text and its inode.
TEST(QelOutputFile, ExistingFileStaysUntilTheOutputIsWhole) {
  vtest::TempDir dir;
  const std::string path = dir.File("errors.csv");
  vtest::WriteFile(path, "old\n");
  // 0640 differs from the 0666 handed to Open, so finding 0640 after Commit shows that the new
  // file took over the mode of the one it replaced.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const ino_t old = Inode(path);
  std::string error;
  {
    QelOutputFile file;
    ASSERT_TRUE(file.Open(path, 0666, 0, error)) << error;
    std::fputs("half", file.stream());
    // Without the flush the text could still sit in the stream's buffer, and the next check would
    // pass even if the output went straight into the old file.
    std::fflush(file.stream());
    EXPECT_EQ(vtest::ReadFile(path), "old\n");
    file.Abandon();
  }
  EXPECT_EQ(vtest::ReadFile(path), "old\n");
  // The same inode shows that the old file was left in place, not replaced by a copy with equal
  // text.
  EXPECT_EQ(Inode(path), old);
  QelOutputFile file;
  ASSERT_TRUE(file.Open(path, 0666, 0, error)) << error;
  std::fputs("new\n", file.stream());
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(vtest::ReadFile(path), "new\n");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(vtest::Names(dir.path()), std::set<std::string>{"errors.csv"});  // no temporary file
}

// A link is followed to its file, however it gets there; the file is replaced whole beside it
// and the links stay as they are.
TEST(QelOutputFile, LinkedFileIsReplacedWholeAndTheLinksStay) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    const char* file;                                        // where the links lead
    bool exists;
  } cases[] = {
      {"relative link", {{"a/out.csv", "target.csv"}}, "a/target.csv", true},
      {"absolute link", {{"a/out.csv", "@b/target.csv"}}, "b/target.csv", true},
      {"chain across folders",
       {{"a/out.csv", "../b/next.csv"}, {"b/next.csv", "../c/target.csv"}},
       "c/target.csv",
       true},
      {"link to a file not made yet", {{"a/out.csv", "../b/new.csv"}}, "b/new.csv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempDir dir;
    for (const char* folder : {"a", "b", "c"}) ASSERT_EQ(mkdir(dir.File(folder).c_str(), 0755), 0);
    for (const auto& [name, target] : c.links) {
      // The temporary folder is known only at run time, so a leading @ stands for it:
      // "@b/target.csv" becomes an absolute path. Other targets are stored as written and are
      // resolved from the link's own folder, so "../b/next.csv" in a leads to b/next.csv.
      const std::string to = target[0] == '@' ? dir.File(target.substr(1)) : target;
      // symlink does not require its target to exist, so a chain can be built from its first link
      // on and the last case can point to a file still to be made.
      ASSERT_EQ(symlink(to.c_str(), dir.File(name).c_str()), 0);
    }
    const std::string file = dir.File(c.file);
    if (c.exists) vtest::WriteFile(file, "old\n");
    std::map<std::string, std::set<std::string>> before;
    for (const char* folder : {"a", "b", "c"}) before[folder] = vtest::Names(dir.File(folder));
    std::string error;
    {
      QelOutputFile output;
      ASSERT_TRUE(output.Open(dir.File("a/out.csv"), 0666, 0, error)) << error;
      std::fputs("half", output.stream());
      output.Abandon();
    }
    EXPECT_EQ(vtest::FileExists(file) ? vtest::ReadFile(file) : "", c.exists ? "old\n" : "");
    QelOutputFile output;
    ASSERT_TRUE(output.Open(dir.File("a/out.csv"), 0666, 0, error)) << error;
    std::fputs("new\n", output.stream());
    ASSERT_TRUE(output.Commit(error)) << error;
    EXPECT_EQ(vtest::ReadFile(file), "new\n");
    // Folder names are one letter long, so "b/new.csv" splits into "b" and, two characters on,
    // "new.csv". That is the one name Commit may add; a leftover temporary file would make the
    // sets differ.
    if (!c.exists) before[std::string(c.file, 1)].insert(std::string(c.file + 2));
    for (const char* folder : {"a", "b", "c"})
      EXPECT_EQ(vtest::Names(dir.File(folder)), before[folder]) << folder;
    for (const auto& link : c.links) {
      struct stat info;
      ASSERT_EQ(lstat(dir.File(link.first).c_str(), &info), 0);
      // lstat is needed here because stat would follow the link and describe the target.
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << link.first;
    }
  }
}

// A child made by fork that ends through exit() (its exit handlers run) leaves the files of the
// run that made them.
TEST(QelOwnFile, ForkedChildLeavesItsParentsFiles) {
  vtest::TempDir dir;
  QelOwnFile file;
  ASSERT_TRUE(file.CreateTemporary(dir.path(), "parent-", 0600));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child has its own copy of the parent's memory, including any record of files to remove.
  // std::exit runs exit handlers but not the destructors of locals, so RemoveAll is also called
  // outright.
  if (child == 0) {
    QelOwnFile_RemoveAll();
    std::exit(0);
  }
  int status = 0;
  // Waiting until the child has ended makes sure its exit handlers have run before the file is
  // looked for.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(vtest::FileExists(file.name()));
  file.Remove();
  EXPECT_FALSE(vtest::FileExists(file.name()));
}
