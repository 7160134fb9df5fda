// KRVO10MoveList against the stand-in: rows and order of both location forms, the movement
// directions, the command lines, the requested flag, and what does not stop the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VaultSupport.h"

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr unsigned kGetVolumeAbsolute = 38, kUpdateVolume = 15;

class MoveList : public ::testing::Test {
 protected:
  void Start(const std::string& extra = "") {
    ASSERT_TRUE(server.Start("vault-movelist.cfg", extra));
  }
  vtest::RunResult Run(std::vector<std::string> args = {},
                       std::map<std::string, std::string> env = {}) {
    return vault::Run("KRVO10MoveList", server, args, env);
  }
  // The rows of one report in CSV output: those with its number of fields (a row whose last
  // value is empty has one field less).
  static Rows ReportRows(const std::string& out, size_t fields) {
    Rows rows;
    for (Row& row : vault::Rows(out)) {
      if (row.size() + 1 == fields) row.push_back("");
      if (row.size() == fields) rows.push_back(row);
    }
    return rows;
  }

  vault::Server server;
};

const Row kListCaption = {"Seq.",      "Barcode", "Current Location", "Target Location",
                          "Move Time", "Time",    "Container",        "Attribute"};
const Row kDirectionsCaption = {"Current Repository", "Target Repository", "Total"};

TEST_F(MoveList, PhysicalLocationsInLocationOrderWithDirections) {
  Start();
  vtest::RunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.Describe() << r.err;
  const Rows list = ReportRows(r.out, 8);
  const Rows expected = {
      kListCaption,
      // C1.L5, by target location: the repository identifier stands in for a location
      // without slot (ARC1, VLT1, VLT2), zones by name.
      {"1", "C1.L5.MV003", "Main library", "Archive", "2025-06-15 12:00", "S0", "C1.L5.BOX01", ""},
      {"2", "C1.L5.MV001", "WEST [5]", "BAY-1 [3]", "2025-06-13 12:00", "D2:00:00:00", "",
       "first volume"},
      {"3", "C1.L5.MV002", "BAY-1 [10]", "EAST [1.10]", "2025-06-15 11:00", "H1:00:00", "",
       "a description much longer th.."},
      {"4", "C1.L5.BOX01", "Main library", "Offsite vault", "2025-06-14 12:00", "D1:00:00:00",
       "Is-Container:2", ""},
      {"5", "C1.L5.MV004", "WEST [7]", "Second vault", "2025-06-14 12:00", "D1:00:00:00", "", ""},
      kListCaption,  // C1.L6: heading and footer only
      kListCaption,
      {"1", "D1.L5.DV001", "Offsite vault", "Main library", "Not-Set", "D20254:12:00:00", "", ""},
      // A move time more than 2^31 seconds away.
      {"2", "D1.L5.TAPE 'A'$", "Second vault", "Main library", "2096-10-02 07:06",
       "D26041:19:06:40", "", ""},
  };
  EXPECT_EQ(list, expected);

  const Rows directions = ReportRows(r.out, 3);
  const Rows expectedDirections = {
      kDirectionsCaption,
      {"Main library", "Archive", "1"},
      {"Main library", "Offsite vault", "2"},
      {"Main library", "Second vault", "1"},
      {"Offsite vault", "Main library", "1"},
      kDirectionsCaption,
      {"Offsite vault", "Main library", "1"},
      {"Second vault", "Main library", "1"},
  };
  EXPECT_EQ(directions, expectedDirections);
  // One location request per volume with a slot: MV001, MV002 and MV004.
  EXPECT_EQ(server.Sent(kGetVolumeAbsolute).size(), 3u);
  EXPECT_TRUE(server.Sent(kUpdateVolume).empty());
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log, "QVM999N Program ended with (RC=0)")) << r.err;
}

TEST_F(MoveList, VirtualLocationsInRepositoryAndSlotOrder) {
  Start();
  vtest::RunResult r = Run({"-v", "-V", "C1.L5.*", "-A", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Rows expected = {
      kListCaption,
      {"1", "C1.L5.MV003", "Main library", "Archive", "2025-06-15 12:00", "S0", "C1.L5.BOX01", ""},
      {"2", "C1.L5.MV002", "Offsite vault [10]", "Main library [60]", "2025-06-15 11:00",
       "H1:00:00", "", "POOL-B"},
      {"3", "C1.L5.BOX01", "Main library", "Offsite vault", "2025-06-14 12:00", "D1:00:00:00",
       "Is-Container:2", ""},
      {"4", "C1.L5.MV001", "Main library [5]", "Offsite vault [3]", "2025-06-13 12:00",
       "D2:00:00:00", "", ""},
      {"5", "C1.L5.MV004", "Main library [7]", "Second vault", "2025-06-14 12:00", "D1:00:00:00",
       "", ""},
  };
  EXPECT_EQ(ReportRows(r.out, 8), expected);
}

TEST_F(MoveList, TextReportHeadingsPerMediaTypeAndDirectionsOnlyWithMoves) {
  Start();
  vtest::RunResult r = Run({}, {{"KRVOREPORTFORMAT", "text"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Moving Volumes List"), 3u) << r.out;
  EXPECT_EQ(count("Movement Directions Report"), 2u);
  EXPECT_EQ(count("Customer(First customer) Media Type(LTO-6 cartridges)"), 1u);
  EXPECT_EQ(count("Customer(First customer) Media Type(LTO-5 cartridges)"), 2u);
}

TEST_F(MoveList, RepositoryFiltersLeaveVolumesOut) {
  Start();
  vtest::RunResult r = Run({"-T", "LIB1", "-C", "VLT*", "-r"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Rows list = ReportRows(r.out, 8);
  std::vector<std::string> keys;
  for (const Row& row : list) keys.push_back(row[1]);
  EXPECT_EQ(keys, (std::vector<std::string>{"Barcode", "C1.L5.MV002", "Barcode", "Barcode",
                                            "D1.L5.DV001", "D1.L5.TAPE 'A'$"}));
  // Only the listed volumes are marked.
  EXPECT_EQ(server.Sent(kUpdateVolume).size(), 3u);
  EXPECT_EQ(vault::FindVolume(server, "C1", "L5", "MV001")["flags"], "M");
}

TEST_F(MoveList, CommandLinesInListOrderWithShellQuotedValues) {
  Start();
  vtest::RunResult r = Run({"-r"}, {{"KRVOCMDSTRING", "echo $customer-id $media-id $volume-id"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> expected = {
      "echo C1 L5 MV003",
      "echo C1 L5 MV001",
      "echo C1 L5 MV002",
      "echo C1 L5 BOX01",
      "echo C1 L5 MV004",
      "echo D1 L5 DV001",
      "echo D1 L5 'TAPE '\\''A'\\''$'",
  };
  EXPECT_EQ(vault::Lines(r.out), expected);
  EXPECT_TRUE(vault::HasLine(vault::LogLines(r.err),
                             "QVM000I Environment Variable KRVOCMDSTRING found. Value(echo "
                             "$customer-id $media-id $volume-id)"));
  // A shell reads the quoted identifier back as it is.
  vtest::RunOptions shell;
  shell.args = {"-c", expected.back()};
  EXPECT_EQ(vtest::RunProgram("/bin/sh", shell).out, "D1 L5 TAPE 'A'$\n");
  // The volumes are still marked; the one already requested is not sent again.
  EXPECT_EQ(server.Sent(kUpdateVolume).size(), 6u);
}

TEST_F(MoveList, CommandLineThatDoesNotFitIsLeftOut) {
  Start();
  vtest::RunResult r =
      Run({"-V", "C1.L5.MV00[12]"}, {{"KRVOCMDSTRING", std::string(1020, 'x') + " $volume-id"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(vault::Mentions(r.err, "Substituted text does not fit in 1024 bytes"));
}

TEST_F(MoveList, CommandLineWithAControlCharacterInAValueIsLeftOutAndFails) {
  // A driver reads one command per line: a value that holds a line break (or any other
  // control character) would add a line of its own, so that volume gets no line at all.
  ASSERT_TRUE(server.Start("vault-movelist-controls.cfg"));
  struct Case {
    const char* command;
    std::vector<std::string> lines;
    std::vector<std::string> logged;
  } cases[] = {
      {"echo $volume-id",
       {"echo A0001", "echo Z0001"},
       {"QVM000E Substituted value of $volume-id holds a control character: K8\\x1b]0;x",
        "QVM000E Substituted value of $volume-id holds a control character: K9\\nid>x #"}},
      {"echo %MOVELIST_NOTE $volume-id",
       {},
       {"QVM000E Substituted value of %MOVELIST_NOTE holds a control character: a\\nrm -rf x"}},
  };
  for (const Case& c : cases) {
    vtest::RunResult r =
        Run({"-r"}, {{"KRVOCMDSTRING", c.command}, {"MOVELIST_NOTE", "a\nrm -rf x"}});
    EXPECT_EQ(r.exitCode, 1) << c.command << r.err;
    EXPECT_EQ(vault::Lines(r.out), c.lines) << c.command;
    const std::vector<std::string> log = vault::LogLines(r.err);
    for (const std::string& line : c.logged)
      EXPECT_TRUE(vault::HasLine(log, line)) << line << r.err;
    EXPECT_EQ(r.err.find("K9\n"), std::string::npos) << "an unescaped value in the log";
    EXPECT_TRUE(vault::Mentions(r.err, "Program ended with (RC=1)")) << c.command;
  }
  // Every listed volume is still marked requested.
  for (const char* volume : {"A0001", "K9\nid>x #", "K8\x1b]0;x", "Z0001"}) {
    EXPECT_NE(vault::FindVolume(server, "K1", "L5", volume)["flags"].find('r'), std::string::npos)
        << volume;
  }
}

TEST_F(MoveList, RequestedFlagSetOnceOnEveryListedVolume) {
  Start();
  vtest::RunResult r = Run({"-r"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<vtest::LoggedRequest> updates = server.Sent(kUpdateVolume);
  std::vector<std::string> updated;
  for (const vtest::LoggedRequest& u : updates) updated.push_back(Field(u.data, 8, 10));
  EXPECT_EQ(updated,
            (std::vector<std::string>{"BOX01", "MV001", "MV002", "MV003", "DV001", "TAPE 'A'$"}));
  for (const char* volume : {"MV001", "MV002", "MV003", "MV004", "BOX01"}) {
    EXPECT_NE(vault::FindVolume(server, "C1", "L5", volume)["flags"].find('r'), std::string::npos)
        << volume;
  }
  EXPECT_EQ(vault::FindVolume(server, "C1", "L5", "ST001")["flags"], "");
  server.Mark();
  r = Run({"-r"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_TRUE(server.Sent(kUpdateVolume).empty());
}

TEST_F(MoveList, FailuresAreLoggedAndTheRunEndsWithOne) {
  // A short location reply lists the volume without locations; an update refused on every
  // attempt is logged and counted; a refused volume list of one media type leaves the others.
  Start(
      "faults = ( { function = 38; action = \"truncate\"; bytes = 40; volume = \"MV001\"; },\n"
      "           { function = 15; code = 16; volume = \"MV002\"; },\n"
      "           { function = 13; code = 3; after = 2; } );");
  vtest::RunResult r = Run({"-r"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const Rows list = ReportRows(r.out, 8);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[1], (Row{"1", "C1.L5.MV001", "ID()", "ID()", "2025-06-13 12:00", "D2:00:00:00", "",
                          "first volume"}));
  const std::vector<std::string> log = vault::LogLines(r.err);
  EXPECT_TRUE(vault::HasLine(log,
                             "QVM000E Volume (C1.L5.MV002) update failed: "
                             "A more recent update has been performed on this record"))
      << r.err;
  EXPECT_TRUE(vault::HasLine(log, "QVM000E Requested flag could not be set on 1 Volume(s)"));
  EXPECT_TRUE(vault::Mentions(r.err, "Volume List Failed")) << r.err;
  EXPECT_TRUE(vault::HasLine(
      log, "QVM000E Run incomplete: Lists Failed(1) Updates Refused(1) Connection Lost(No)"));
  EXPECT_TRUE(vault::HasLine(log, "QVM999N Program ended with (RC=1)"));
  // Three volumes updated once, MV002 read again and sent again until the attempts ran out.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "QVM000I Volume (C1.L5.MV002) was updated meanwhile, reading it again"),
            3);
  EXPECT_EQ(server.Sent(kUpdateVolume).size(), 3u + 4u);
}

TEST_F(MoveList, StartUpFailureEndsWithOne) {
  Start();
  vtest::RunAs wrong;
  wrong.password = "wrong";
  vtest::RunResult r = server.Run("KRVO10MoveList", {}, wrong);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  vtest::RunOptions badIndex;
  badIndex.args = {"-A", "200"};
  vtest::RunResult bad = vtest::RunProgram("KRVO10MoveList", badIndex);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(vault::Mentions(bad.err, "Argument -A must be a decimal number from 0 to 199"));
}

}  // namespace
