// PDF and Excel reports saved to a path: a save that fails never removes or cuts what stood
// there and leaves nothing new behind; devices and links are written through.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Harness.h"
#include "ReportRunSupport.h"

namespace {

struct Format {
  const char* name;      // KRVOREPORTFORMAT
  const char* variable;  // the output path's variable
  const char* failure;   // the message of a failed save
  const char* magic;     // first bytes of a saved file
};
// Each failure text stops just before the path, so a test appends the path and a colon to it. An
// xlsx workbook is a ZIP archive, hence PK.
const Format kFormats[] = {
    {"PDF", "KRVOPDFOUTPUTPATH", "PDF report not saved: cannot write ", "%PDF"},
    {"EXCEL", "KRVOEXCELOUTPUTPATH", "Excel workbook not saved: cannot write ", "PK"},
};

// Runs KRVO10ListRepositories with the report at path. unprivileged: without the powers that
// let root write where permissions say no, so that read-only places are read-only.
vtest::RunResult Save(const ReportRun& run, const Format& format, const std::string& path,
                      bool unprivileged = false) {
  vtest::RunOptions o;
  std::string program = vtest::BinPath("KRVO10ListRepositories");
  o.args = {"-S", run.Logon(), "-V", "*.*.*"};
  // Root ignores permission bits through these capabilities, and a program started after they
  // leave the bounding set cannot regain them. The real program becomes setpriv's last own
  // argument, ahead of -S. An ordinary user is already bound by the permissions and needs no
  // wrapper.
  if (unprivileged && geteuid() == 0) {
    o.args.insert(o.args.begin(),
                  {"--bounding-set=-dac_override,-dac_read_search,-fowner", program});
    program = "/usr/bin/setpriv";
  }
  o.env = {{"KRVOREPORTFORMAT", format.name}, {format.variable, path}, {"TZ", "UTC"}};
  o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR",     "KRVOSLACKURL",
                "KRVOAPILOGDIR",   "KRVOPDFOUTPUTPATH", "KRVOEXCELOUTPUTPATH"};
  o.env[format.variable] = path;
  return vtest::RunProgram(program, o);
}

}  // namespace

TEST(ReportSave, FailedSaveKeepsWhatWasThereAndLeavesNothingNew) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  vtest::TempDir dir;
  const std::string locked = dir.File("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  // Character device 1,7 is Linux's /dev/full, where every write fails for lack of space. The node
  // is made inside the temporary folder, so a save that replaced it would harm only this copy.
  // Making it takes privileges, so an ordinary user runs the other two cases only.
  const bool haveDevice = mknod(dir.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (!haveDevice) {
    std::printf("note: no device node may be made here (%s); the device case is skipped\n",
                std::strerror(errno));
  }
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> check;  // what stands at the path afterwards
  };
  const std::string keep = "an earlier report\n";
  for (const Format& format : kFormats) {
    // The checks capture dir, locked and keep by reference; all three are declared outside the
    // loop and outlive the list.
    std::vector<Case> cases;
    if (haveDevice) {
      cases.push_back({"full device", dir.File("full"), [&] {
                         struct stat info;
                         // lstat does not follow links, so a link or a regular file put in the
                         // device's place would be noticed.
                         ASSERT_EQ(lstat(dir.File("full").c_str(), &info), 0);
                         EXPECT_TRUE(S_ISCHR(info.st_mode));
                         EXPECT_EQ(info.st_rdev, makedev(1, 7));
                       }});
    }
    cases.push_back({"read-only file in a read-only folder", locked + "/old.out",
                     [&] { EXPECT_EQ(vtest::ReadFile(locked + "/old.out"), keep); }});
    cases.push_back({"new file in a read-only folder", locked + "/new.out",
                     [&] { EXPECT_FALSE(vtest::FileExists(locked + "/new.out")); }});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ": " + c.what);
      // The previous case left the folder at 0555. It is opened for the set-up and closed last,
      // because creating old.out needs write permission on the folder.
      ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
      vtest::WriteFile(locked + "/old.out", keep);
      ASSERT_EQ(chmod((locked + "/old.out").c_str(), 0444), 0);
      ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
      // Both listings are taken after the set-up, so a temporary file left beside any of the
      // targets makes the later comparison fail.
      const std::set<std::string> before = vtest::Names(dir.path());
      const std::set<std::string> lockedBefore = vtest::Names(locked);
      const vtest::RunResult r = Save(run, format, c.path, true);
      EXPECT_EQ(r.exitCode, 1) << r.Describe() << "\n" << r.err;
      EXPECT_NE(r.err.find(format.failure + c.path + ": "), std::string::npos) << r.err;
      c.check();
      EXPECT_EQ(vtest::Names(dir.path()), before);
      EXPECT_EQ(vtest::Names(locked), lockedBefore);
    }
  }
  // An ordinary user cannot delete entries from a 0555 folder, so it is opened before dir is
  // cleaned up.
  chmod(locked.c_str(), 0755);
}

// What works keeps working: a file replaced whole with its mode, a link written through to
// its file, standard output.
TEST(ReportSave, ReplacedFilesLinksAndStandardOutput) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    vtest::TempDir dir;
    const std::string old = dir.File("old.out");
    vtest::WriteFile(old, "an earlier report\n");
    // A new file under the common umask 022 would get 0644, so 0604 shows whether the old mode was
    // carried over.
    ASSERT_EQ(chmod(old.c_str(), 0604), 0);
    vtest::RunResult r = Save(run, format, old);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 tests only the start of the text and gives 0 on a match.
    EXPECT_EQ(vtest::ReadFile(old).rfind(format.magic, 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    // The mask drops the file type bits: 0100604 becomes 0604.
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    const std::string real = dir.File("real.out");
    // The file starts empty, so the first bytes found later can only come from this save.
    vtest::WriteFile(real, "");
    ASSERT_EQ(symlink(real.c_str(), dir.File("link.out").c_str()), 0);
    r = Save(run, format, dir.File("link.out"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(lstat(dir.File("link.out").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(vtest::ReadFile(real).rfind(format.magic, 0), 0u);

    // A file this run may write, in a folder that takes no new file: written in place.
    const std::string locked = dir.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    vtest::WriteFile(locked + "/open.out", "an earlier report\n");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    r = Save(run, format, locked + "/open.out", true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vtest::ReadFile(locked + "/open.out").rfind(format.magic, 0), 0u);
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);

    r = Save(run, format, "/dev/stdout");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The captured output must begin with the report itself, so no other text may precede it on
    // standard output.
    EXPECT_EQ(r.out.rfind(format.magic, 0), 0u);
    EXPECT_EQ(vtest::Names(dir.path()),
              (std::set<std::string>{"link.out", "locked", "old.out", "real.out"}));
    EXPECT_EQ(vtest::Names(locked), std::set<std::string>{"open.out"});
  }
}

// The default names are predictable (the production time): a FIFO or a link planted under one
// is never opened or followed, the report takes a fresh name.
TEST(ReportSave, DefaultNameNeverReusesAPlantedName) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  struct Case {
    const char* format;
    const char* name;
    const char* fresh;
    const char* magic;
  } cases[] = {
      {"PDF", "Report-2025-06-15-12-00-00.pdf", "Report-2025-06-15-12-00-00-1.pdf", "%PDF"},
      {"EXCEL", "Sheet-2025-06-15-12-00-00.xlsx", "Sheet-2025-06-15-12-00-00-1.xlsx", "PK"},
  };
  for (const Case& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.format) + (fifo ? " fifo" : " link"));
      vtest::TempDir dir;
      if (fifo) {
        // Opening a FIFO for writing blocks until a reader appears, so a run that opened it would
        // hang; the timeout below turns that into a failure.
        ASSERT_EQ(mkfifo(dir.File(c.name).c_str(), 0666), 0);
      } else {
        vtest::WriteFile(dir.File("victim"), "keep\n");
        ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File(c.name).c_str()), 0);
      }
      vtest::RunOptions o;
      o.args = {"-V", "*.*.*"};
      o.env = {{"KRVOREPORTFORMAT", c.format}, {"TZ", "UTC"}, {"TMPDIR", dir.path()}};
      o.unsetEnv = {"KRVOPDFOUTPUTPATH", "KRVOEXCELOUTPUTPATH"};
      o.cwd = dir.path();
      o.timeout = std::chrono::milliseconds(20000);
      vtest::RunAs as;
      // This time in UTC yields exactly the planted name, for example
      // Report-2025-06-15-12-00-00.pdf, which forces the -1 variant.
      as.faketime = "@2025-06-15 12:00:00";
      // ReportRun::Run hides the base overload, which is the one that takes the options and the
      // clock setting.
      const vtest::RunResult r = run.vtest::Standin::Run("KRVO10ListRepositories", o, as);
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(vtest::ReadFile(dir.File(c.fresh)).rfind(c.magic, 0), 0u);
      EXPECT_TRUE(vtest::Has(r.err, std::string("Report file written: ") + c.fresh + "\n"))
          << r.err;
      struct stat info;
      ASSERT_EQ(lstat(dir.File(c.name).c_str(), &info), 0);
      EXPECT_TRUE(fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
      if (!fifo) {
        EXPECT_EQ(vtest::ReadFile(dir.File("victim")), "keep\n");
      }
    }
  }
}

// A file-size limit fails the write instead of killing the run: whichever output meets it, the
// run ends with 1 and the cause, and leaves no temporary file (the per-run log stays, cut).
TEST(ReportSave, FileSizeLimitFailsTheRunAndLeavesNothingBehind) {
  ReportRun run;
  ASSERT_TRUE(run.Start("reports-vault.cfg"));
  struct Case {
    const char* output;
    std::map<std::string, std::string> env;  // the output's settings; "@" stands for the folder
    const char* redirect;
    std::string cause;  // in standard error
    std::set<std::string> left;
  } cases[] = {
      {"per-run log",
       {{"KRVOSTDERRDIR", "@"}},
       "",
       "Write to message log failed (File too large)",
       {"KRVO10ListRepositories-*"}},
      {"standard output",
       {},
       " > \"$OUT\"",
       "Write to standard output failed (File too large)",
       {"out.txt"}},
      {"PDF",
       {{"KRVOREPORTFORMAT", "PDF"}, {"KRVOPDFOUTPUTPATH", "@/r.pdf"}},
       "",
       "PDF report not saved: cannot write @/r.pdf: File too large",
       {}},
      {"workbook",
       {{"KRVOREPORTFORMAT", "EXCEL"}, {"KRVOEXCELOUTPUTPATH", "@/r.xlsx"}},
       "",
       "Excel workbook not saved: ",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    vtest::TempDir dir;
    auto place = [&](std::string text) {
      // Each search restarts at the beginning, so the folder's path must not contain an @ itself.
      for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, dir.path());
      return text;
    };
    vtest::RunOptions o;
    // The shell takes the program path as $0 and the rest as "$@", whose quotes keep *.*.* from
    // being expanded. With a limit of 0 a regular file can be created but not grown, which is why
    // out.txt still appears. Pipes are not limited, so the error text still arrives.
    o.args = {"-c",
              std::string("ulimit -f 0; exec \"$0\" \"$@\"") + c.redirect,
              vtest::BinPath("KRVO10ListRepositories"),
              "-S",
              run.Logon(),
              "-V",
              "*.*.*"};
    o.env = {{"TZ", "UTC"}, {"TMPDIR", dir.path()}, {"OUT", dir.File("out.txt")}};
    for (const auto& [name, value] : c.env) o.env[name] = place(value);
    vtest::RunAs as;
    // The logon string already stands behind the program path, where the shell passes it on.
    as.logon = false;
    const vtest::RunResult r = run.vtest::Standin::Run("/bin/sh", o, as);
    EXPECT_EQ(r.exitCode, 1) << r.Describe() << "\n" << r.err;
    EXPECT_NE(r.err.find(place(c.cause)), std::string::npos) << r.err;
    std::set<std::string> left;
    // The per-run log's name has a varying tail, so it is reduced to a fixed pattern before the
    // sets are compared.
    for (const std::string& name : vtest::Names(dir.path()))
      left.insert(name.rfind("KRVO10ListRepositories-", 0) == 0 ? "KRVO10ListRepositories-*"
                                                                : name);
    EXPECT_EQ(left, c.left);
  }
}
