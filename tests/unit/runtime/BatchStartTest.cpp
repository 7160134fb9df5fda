/*
 * Exercises Start, which logs the banner, parses the argument table if there is one, loads the
 * configuration file it is pointed to and decides on colour. The tests judge it by its return
 * value, 1 to go on and 0 after a bad configuration file, by the captured log and by fields of the
 * control block. Colour depends on a real terminal, so the last test opens a pseudo-terminal and
 * puts it on descriptor 2 for a short time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "BatchArgsProgram.h"

namespace {

TEST(BatchStart, BannerLinesInOrderWithTheirNumbers) {
  batchtest::LoggedBatch b;
  b.ctl.Set("Sep 18 2021", "20:09:32", "Version 1.0", "KRVO10Test", "QVM", "Tests the frame");
  EXPECT_EQ(b.ctl.Start(nullptr), 1);
  EXPECT_EQ(b.ctl.displayFlags & 1, 0u);  // a regular file gets no colour
  std::string log = b.Log();
  // One pattern per line, in order, with \S+ standing for the time. Some entries tie the test to
  // its setting: a little-endian 64-bit Linux host and an executable whose path ends in
  // unit_runtime.
  const std::string expected[] = {
      "QVM001N-\\S+ KRVO10Test Version 1\\.0",
      "QVM002N-\\S+ Compiled Sep 18 2021 at 20:09:32",
      "QVM010I-\\S+ Tests the frame",
      "QVM006N-\\S+ Running Under Linux \\(.+\\) on platform \\S+",
      "QVM000N-\\S+ Host is Little Endian",
      "QVM000N-\\S+ Host is ASCII",
      "QVM000N-\\S+ Binary is 64 bit",
      "QVM000N-\\S+ Current Working Directory is /.*",
      "QVM000N-\\S+ Executing Module is /.*unit_runtime",
      "QVM004N-\\S+ Today is [A-Z][a-z]+day, [A-Z][a-z]+ [0-3][0-9], 20[0-9]{2}",
      "QVM005N-\\S+ Running on .+",
      "QVM006N-\\S+ Process ID " + std::to_string(getpid()),
  };
  std::istringstream lines(log);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    // This stops at a surplus line before the array is read past its end; the count after the loop
    // catches missing lines.
    ASSERT_LT(i, std::size(expected)) << line;
    EXPECT_TRUE(std::regex_match(line, std::regex(expected[i]))) << line;
    ++i;
  }
  EXPECT_EQ(i, std::size(expected));
}

TEST(BatchStart, ParsesTheTableAndReadsTheConfigurationFile) {
  batchtest::ArgsProgram p;
  const std::string config =
      p.File("frame.cfg", "options = { filters = ( { filter = \"Program*\"; } ); };\n");
  p.Entry('c').flags &= ~QELBATCHARG_FILE;
  p.strings = {"KRVO10Test", "-c", config};
  // These pointers lead into the strings above, so the strings must not be changed or resized
  // while argv is in use. The closing null is not part of argc.
  p.argv = {p.strings[0].data(), p.strings[1].data(), p.strings[2].data(), nullptr};
  p.b.ctl.argumentTable = p.table.data();
  p.b.ctl.argc = 3;
  p.b.ctl.argv = p.argv.data();
  // The address of the pointer is passed because the path is known only after -c has been parsed
  // within this same call.
  EXPECT_EQ(p.b.ctl.Start(&p.config), 1);
  EXPECT_STREQ(p.config, config.c_str());
  EXPECT_EQ(p.b.ctl.configurationLoaded, 1);
  // The filter just loaded matches this text, so it must not appear and the "Reading Config File"
  // line must remain the last one.
  p.b.ctl.Print(QEL_NOTICE, 0, "Program Options: filtered now");
  std::vector<std::string> texts = p.Texts();
  EXPECT_TRUE(batchtest::Contains(texts, "Arguments parsed and validated with 0 errors"));
  EXPECT_EQ(texts.back(), "Reading Config File " + config);

  // A file that cannot be read or parsed is an argument error: the run must not go on without it.
  for (const std::string& bad : {p.File("broken.cfg", "options = {\n  oops\n};\n"),
                                 p.b.dir.File("absent.cfg"), p.b.dir.path()}) {
    // A new control block for each file, so that the error count is exactly 1 every time.
    batchtest::LoggedBatch b;
    const char* name = bad.c_str();
    EXPECT_EQ(b.ctl.Start(&name), 0) << bad;
    EXPECT_EQ(b.ctl.argumentErrors, 1u) << bad;
    EXPECT_NE(b.Log().find("E-"), std::string::npos) << bad;
  }
  batchtest::LoggedBatch broken;
  const std::string brokenName = p.b.dir.File("broken.cfg");
  const char* brokenValue = brokenName.c_str();
  broken.ctl.Start(&brokenValue);
  // The mistake is on the second line, but the parser notices it only at the closing brace on the
  // third, where it expected a value for oops.
  EXPECT_EQ(broken.Texts().back(), "Load of config file failed: Line(3) - Error(syntax error)");

  batchtest::LoggedBatch empty;
  // An empty name means that no configuration is wanted: Start succeeds, loads nothing and logs
  // nothing about it.
  const char* none = "";
  EXPECT_EQ(empty.ctl.Start(&none), 1);
  EXPECT_EQ(empty.ctl.configurationLoaded, 0);
  EXPECT_EQ(empty.Log().find("Reading Config File"), std::string::npos);
}

TEST(BatchStart, ColourOnlyOnATerminalAndInTheLinesOneWrite) {
  // A pipe: no colour at all, so a log captured through it verifies.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* writer = fdopen(fds[1], "w");
  {
    QelBatchControl ctl;
    ctl.messageStream = writer;
    ctl.flags |= QELBATCH_QUIET;  // only the colour decision matters here
    ctl.Start(nullptr);
    EXPECT_EQ(ctl.displayFlags & 1, 0u);
  }
  std::fclose(writer);
  close(fds[0]);

  // A terminal as standard error: the escapes travel in the line's own write, outside the CRC.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios mode;
  tcgetattr(terminal, &mode);
  // With output processing on, the terminal could turn the newline into two bytes and the length
  // check below would fail.
  mode.c_oflag &= ~OPOST;  // bytes as written
  tcsetattr(terminal, TCSANOW, &mode);
  // Anything still pending for standard error has to leave before descriptor 2 changes, or it
  // would end up in the terminal.
  std::fflush(stderr);
  const int savedError = dup(2);
  dup2(terminal, 2);
  QelBatchControl ctl;
  // Quiet keeps the banner out of the terminal and out of the CRC while Start still makes the
  // colour decision. It is lifted afterwards, so the red line is the only output to read.
  ctl.flags |= QELBATCH_QUIET;
  ctl.Start(nullptr);
  ctl.flags &= ~QELBATCH_QUIET;
  const int written = ctl.Print(QEL_ERROR, 0, "red");
  // Standard error comes back before the first check on the result, so a failure message does not
  // go to the terminal.
  dup2(savedError, 2);
  close(savedError);
  close(terminal);
  EXPECT_EQ(ctl.displayFlags & 1, 1u);
  std::string seen(256, '\0');
  // A single read has to bring the escapes and the line together.
  const ssize_t got = read(master, seen.data(), seen.size());
  close(master);
  ASSERT_GT(got, 0);
  seen.resize(static_cast<size_t>(got));
  // The two colour escapes are 7 bytes each, 14 in all, and Print does not count them in its
  // return value.
  ASSERT_EQ(seen.size(), static_cast<size_t>(written) + 14);
  EXPECT_EQ(seen.substr(0, 7), "\033[0;31m");
  EXPECT_EQ(seen.substr(seen.size() - 7), "\033[0;37m");
  const std::string line = seen.substr(7, static_cast<size_t>(written));
  EXPECT_EQ(line.substr(line.size() - 4), "red\n");
  // The CRC covers only the text between the escapes, so a coloured run has the same CRC as a
  // plain one with the same lines.
  EXPECT_EQ(ctl.sessionCRC, batchtest::Crc(line));
}

}  // namespace
