// Input files that are directories, empty, cut short, binary or one huge line: every program
// ends on its own, with a message that names the trouble and the exit code of a failure.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "ListingSupport.h"
#include "ModelSupport.h"

namespace {

// The hostile files of one test, made once.
struct Files {
  vtest::TempDir dir;
  std::string directory = dir.path();
  std::string empty = dir.File("empty");
  std::string binary = dir.File("binary");
  std::string hugeLine = dir.File("huge");  // 4 MiB without a line end
  std::string cutJpeg = dir.File("cut.jpg");
  std::string png = dir.File("logo.png");
  std::string definition = dir.File("volumes.vmidef");
  std::string earlierId = dir.File("earlier.id");  // an identifier file of an earlier run

  Files() {
    vtest::WriteFile(empty, "");
    std::string bytes;
    for (unsigned i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i % 256));
    vtest::WriteFile(binary, bytes);
    vtest::WriteFile(hugeLine, std::string(4 << 20, 'A'));
    vtest::WriteFile(cutJpeg, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    vtest::WriteFile(png, std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16));
    vtest::WriteFile(definition, "Extract(MEDIA, 0, 4, 0);\nExtract(VOLUME, 5, 10, 0);\n");
    vtest::WriteFile(earlierId, "4242");
  }
};

struct Case {
  std::string name;
  std::string program;
  std::string fixture;  // the stand-in's fixture; empty: no server
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string input;  // a path for standard input; empty: none
  int exitCode;
  std::string message;
  // Output files afterwards: their content, or none when the file must not be there.
  std::map<std::string, std::optional<std::string>> after = {};
};

vtest::RunResult RunCase(const Case& c, const Files& files) {
  vtest::Standin standin;
  std::vector<std::string> args;
  if (!c.fixture.empty()) {
    EXPECT_TRUE(standin.Start(c.fixture)) << c.name;
    args = {"-S", standin.Logon()};
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  vtest::RunOptions o;
  // Standard input from a file (also a directory) through the shell.
  o.args = {"-c", "exec \"$0\" \"$@\" < \"$HOSTILE_INPUT\"", vtest::BinPath(c.program)};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env = {{"TZ", "UTC"},
           {"KRVOREPORTFORMAT", "CSV"},
           {"TMPDIR", files.dir.path()},
           {"HOSTILE_INPUT", c.input.empty() ? "/dev/null" : c.input}};
  for (const auto& [name, value] : c.env) o.env[name] = value;
  o.unsetEnv = {"KRVOSTDERRDIR", "KRVOPWPATH",  "KRVOSERVERPROXY", "KRVOSLACKURL",
                "KRVOVARFILE",   "KRVOLINKKEY", "KRVOLINKKEYFILE"};
  std::erase_if(o.unsetEnv, [&](const std::string& name) { return o.env.count(name) != 0; });
  o.timeout = std::chrono::milliseconds(20000);
  return vtest::RunProgram("/bin/sh", o);
}

TEST(HostileInput, EndsWithAClearMessageAndTheCodeOfTheOutcome) {
  Files f;
  const std::string pdf = f.dir.File("report.pdf");
  const Case cases[] = {
      // The configuration parser's time grows with the square of a token's length: one huge
      // line is refused before it, for every program and for the variable file.
      {"configuration of one huge line",
       "KRVO10MoveList",
       "move-vault.cfg",
       {"-c", f.hugeLine},
       {},
       "",
       1,
       "Load of config file failed: Line(1) - Error(line longer than 65536 characters)"},
      {"loader setup of one huge line",
       "KRVO10BatchLoader",
       "loader-server.cfg",
       {"-c", f.hugeLine},
       {},
       "",
       1,
       "Load of config file failed: Line(1) - Error(line longer than 65536 characters)"},
      {"variable file of one huge line",
       "KRVO10Resolve",
       "",
       {},
       {{"KRVOVARFILE", f.hugeLine}},
       f.empty,
       0,
       "Unable to read variable file " + f.hugeLine +
           ": line longer than 65536 characters (line 1)"},
      {"log check reading a directory",
       "KRVO10CRC",
       "",
       {},
       {},
       f.directory,
       1,
       "Read of the input failed (Is a directory)"},
      // A logo the PDF library cannot draw is left out and named; the report is still written.
      {"empty PDF logo",
       "KRVO10ListRepositories",
       "move-vault.cfg",
       {},
       {{"KRVOREPORTFORMAT", "PDF"}, {"KRVOPDFOUTPUTPATH", pdf}, {"KRVOPDFLOGOPATH", f.empty}},
       "",
       0,
       "PDF logo " + f.empty + " is not a JPEG image"},
      {"cut PDF logo",
       "KRVO10ListRepositories",
       "move-vault.cfg",
       {},
       {{"KRVOREPORTFORMAT", "PDF"}, {"KRVOPDFOUTPUTPATH", pdf}, {"KRVOPDFLOGOPATH", f.cutJpeg}},
       "",
       0,
       "PDF logo " + f.cutJpeg + " is not a JPEG image"},
      {"PNG as PDF logo",
       "KRVO10ListRepositories",
       "move-vault.cfg",
       {},
       {{"KRVOREPORTFORMAT", "PDF"}, {"KRVOPDFOUTPUTPATH", pdf}, {"KRVOPDFLOGOPATH", f.png}},
       "",
       0,
       "PDF logo " + f.png + " is not a JPEG image"},
      // Readers that already behave, kept so: a directory on standard input, binary scripts
      // and one huge line end the run with 1.
      {"TSM plan from a directory",
       "KRVO10DRP_TSM",
       "",
       {},
       {},
       f.directory,
       1,
       "Read of the input failed (Is a directory)"},
      {"strategy volumes from a directory",
       "KRVO10DRStrategy",
       "catalog-vault.cfg",
       {"-C", "C001", "-d", f.definition},
       {},
       f.directory,
       1,
       "Read of the input failed (Is a directory)"},
      {"import definition of one huge line",
       "KRVO10Sync",
       "sync-vault.cfg",
       {"-d", f.hugeLine},
       {},
       "",
       1,
       "Config File Error: Statement is longer than 2046 characters (Line 1)"},
      {"binary charge script",
       "KRVO10LogStatsProcess",
       "",
       {"-c", f.binary, "-i", f.empty},
       {},
       "",
       1,
       "Config File Error: Statement holds a NUL byte (Line 1)"},
      // A strategy run that fails before it has an identifier leaves no identifier file and
      // keeps the one of an earlier run.
      {"strategy definition is a directory",
       "KRVO10DRStrategy",
       "catalog-vault.cfg",
       {"-C", "C001", "-d", f.directory, "-f", f.dir.File("new.id")},
       {},
       f.empty,
       1,
       "Config File Error: Read error (Line 0)",
       {{f.dir.File("new.id"), std::nullopt}}},
      {"strategy attachment is a directory",
       "KRVO10DRStrategy",
       "catalog-vault.cfg",
       {"-C", "C001", "-d", f.definition, "-A", f.directory, "-f", f.earlierId},
       {},
       f.empty,
       1,
       "Read of " + f.directory + " failed (Is a directory)",
       {{f.earlierId, "4242"}}},
      {"empty date offset file",
       "KRVO10ExpireByDate",
       "move-vault.cfg",
       {"-R", "2030-01-01:2030-01-31", "-O", f.empty},
       {},
       "",
       1,
       "Length of data in date offset file is 0"},
  };
  for (const Case& c : cases) {
    const vtest::RunResult r = RunCase(c, f);
    EXPECT_FALSE(r.timedOut) << c.name;
    EXPECT_EQ(r.signal, 0) << c.name;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.Describe() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << c.name << "\n" << r.err;
    for (const auto& [path, content] : c.after) {
      EXPECT_EQ(vtest::FileExists(path), content.has_value()) << c.name << ": " << path;
      if (content && vtest::FileExists(path)) {
        EXPECT_EQ(vtest::ReadFile(path), *content) << c.name;
      }
    }
  }
}

}  // namespace
