// KRVO10UploadFile against the stand-in: compression, sections, registration and refusals.
#include <dirent.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Harness.h"
#include "QelZipFile.h"
#include "ToolStandin.h"

using namespace vtest;

namespace {

// The temporary gzip files ("QEL" + six characters) in a directory.
unsigned GzipCopies(const std::string& directory) {
  // Counts by name prefix alone, so a result of 0 means no entry starting with QEL is left in that
  // directory.
  unsigned count = 0;
  DIR* d = opendir(directory.c_str());
  while (dirent* e = readdir(d)) count += std::string(e->d_name).rfind("QEL", 0) == 0 ? 1 : 0;
  closedir(d);
  return count;
}

struct UploadStandin : ToolStandin {
  explicit UploadStandin(const std::vector<std::string>& extra = {})
      : ToolStandin(FixturePath("upload-basic.cfg"), extra) {}
  RunResult Run(const std::vector<std::string>& options, const std::string& password = "secret") {
    return ToolStandin::Run("KRVO10UploadFile", options, "", password);
  }
  // The value of a setting of the dump's "files" section ("" when absent).
  std::string FileSetting(const std::string& name) const {
    const std::string state = Dump();
    // Searching on from the word "files" keeps a setting of the same name earlier in the dump from
    // matching. With several files listed, the first match wins.
    const size_t files = state.find("files");
    if (files == std::string::npos) return "";
    const size_t at = state.find(name + " = ", files);
    if (at == std::string::npos) return "";
    // The 3 skips " = ". For name "size" the value starts 7 characters after the match and runs up
    // to the next semicolon, so a value holding a semicolon would come back cut.
    const size_t from = at + name.size() + 3;
    std::string value = state.substr(from, state.find(';', from) - from);
    // Text values are quoted in the dump and numbers are not. Dropping the quotes lets callers
    // compare both as plain text, but an empty text then looks the same as an absent setting.
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  // Section headers of the Upload-FileSection requests: file id, section number, count.
  std::vector<std::array<uint32_t, 3>> Sections() const {
    std::vector<std::array<uint32_t, 3>> out;
    // 99 is the function number of the section upload, the same number the refused section case
    // gives to --fault. The result keeps the order of SentData.
    for (const std::string& data : SentData(99)) {
      std::array<uint32_t, 3> words{};
      for (size_t w = 0; w < 3; ++w) {
        uint32_t v = 0;
        // Each word is little-endian and the first one starts at byte 4. Going from the highest
        // byte down rebuilds the value: E8 FD 00 00 gives 65000. Data shorter than 16 bytes makes
        // at() throw instead of reading past the end.
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(data.at(4 + 4 * w + b));
        words[w] = v;
      }
      out.push_back(words);
    }
    return out;
  }
};

// The fixed seed gives the same bytes in every run, and a shorter result is a prefix of a longer
// one. Such bytes hardly compress, which lets tests steer the size of the gzip file.
std::string RandomBytes(size_t size) {
  std::mt19937 generator(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  return out;
}

// Writes an input whose gzip form has exactly gzipSize bytes; false when none was found.
bool InputWithGzipSize(const vtest::Standin& dir, const std::string& name, uint64_t gzipSize) {
  // Incompressible input grows slightly in gzip, so the wanted input is a little shorter than the
  // target. For 65000 the sizes 64936 to 65000 are tried. A target below 64 would wrap around, as
  // the arithmetic is unsigned.
  for (size_t size = gzipSize - 64; size <= gzipSize; ++size) {
    WriteFile(dir.File(name), RandomBytes(size));
    QelZipFile zip;
    QelZipFile_Init(zip);
    if (zip.Compress(dir.File(name).c_str(), dir.File("probe.gz").c_str()) &&
        zip.outputSize == gzipSize)
      return true;
  }
  // On success the matching input is still in place under the given name. Here the last size tried
  // is left behind, so callers must check the result.
  return false;
}

}  // namespace

TEST(KRVO10UploadFile, UploadsAndRegisters) {
  UploadStandin standin;
  // The run of p shrinks to almost nothing while the random part stays near 70000 bytes. The gzip
  // file therefore needs more than one section of 65000 bytes but fewer than three, and the
  // original size is 370000.
  WriteFile(standin.File("plan.txt"), std::string(300000, 'p') + RandomBytes(70000));
  const std::string description(50, 'd');
  RunResult r =
      standin.Run({"-C", "C001", "-f", "plan.txt", "-d", description, "-E", "2030-01-15"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text :
       {"Expiry Date set to: Tuesday, January 15, 2030",
        "Compressing input file to temporary file ", "Compression Progress: 370000 of 370000",
        "Compression Complete", "Uploading File", "Send Progress: ", "Registering File with Server",
        "CRC values"})
    EXPECT_NE(r.err.find(text), std::string::npos) << text;
  EXPECT_EQ(standin.FileSetting("name"), "plan.txt");  // as given, relative
  // The 50 characters given are expected to be stored as the first 40, without the run failing.
  EXPECT_EQ(standin.FileSetting("description"), description.substr(0, 40));
  EXPECT_EQ(standin.FileSetting("size"), "370000");
  EXPECT_EQ(standin.FileSetting("id"), "40");
  EXPECT_EQ(standin.FileSetting("type"), "0");
  EXPECT_NE(standin.FileSetting("expiry"), "0");
  const auto sections = standin.Sections();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0][0], 0u);  // the first section has no file identifier yet
  EXPECT_EQ(sections[1][0], 40u);
  EXPECT_EQ(sections[1][1], 1u);
  EXPECT_EQ(GzipCopies(standin.dir()), 0u);  // made in TMPDIR, gone with the run
}

TEST(KRVO10UploadFile, SectionBoundariesAndEmptyFiles) {
  // Each expected section is file id, section number and byte count. An empty input still sends
  // one section, because an empty gzip stream takes 20 bytes: 10 of header, 2 of data and 8 of
  // trailer.
  struct Case {
    const char* name;
    int64_t gzipSize;  // -1: an empty input
    std::vector<std::array<uint32_t, 3>> sections;
  } cases[] = {
      {"empty file", -1, {{0, 0, 20}}},
      {"exactly one section", 65000, {{0, 0, 65000}}},
      {"one byte more", 65001, {{0, 0, 65000}, {40, 1, 1}}},
  };
  for (const Case& c : cases) {
    // A new server for each case keeps sections of an earlier case out of the list and lets the
    // file id be 40 again.
    UploadStandin standin;
    if (c.gzipSize < 0) {
      WriteFile(standin.File("in.bin"), "");
    } else {
      ASSERT_TRUE(InputWithGzipSize(standin, "in.bin", c.gzipSize)) << c.name;
    }
    RunResult r = standin.Run({"-C", "C001", "-f", "in.bin"});
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(standin.Sections(), c.sections) << c.name;
    EXPECT_EQ(standin.FileSetting("expiry"), "0") << c.name;
    EXPECT_EQ(standin.FileSetting("sections"), std::to_string(c.sections.size())) << c.name;
  }
}

TEST(KRVO10UploadFile, FailuresEndWithOne) {
  // The message is matched as a part of the error output, so a bare "Upload Failed: " leaves the
  // reason open. The compressed flag also pins the order of work: a wrong password shows up after
  // compression, a bad option before it.
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    std::vector<std::string> options;
    std::string password;
    const char* message;
    bool compressed;  // the file was compressed before the failure
  } cases[] = {
      {"bad expiry",
       {},
       {"-C", "C001", "-f", "in.txt", "-E", "not-a-date"},
       "secret",
       "Invalid Expiry Date specified",
       false},
      {"missing file",
       {},
       {"-C", "C001", "-f", "none.txt"},
       "secret",
       "Read of none.txt failed (No such file or directory)",
       false},
      {"refused section",
       {"--fault", "99:87"},
       {"-C", "C001", "-f", "in.txt"},
       "secret",
       "Upload Failed: File Upload failed",
       true},
      {"refused registration",
       {"--fault", "100:86"},
       {"-C", "C001", "-f", "in.txt"},
       "secret",
       "Upload Failed: File Upload not possible",
       true},
      {"unknown customer", {}, {"-C", "C999", "-f", "in.txt"}, "secret", "Upload Failed: ", true},
      {"refused logon", {}, {"-C", "C001", "-f", "in.txt"}, "wrong", "Program ended", true},
      {"missing customer", {}, {"-f", "in.txt"}, "secret", "Program ended", false},
      // A customer longer than its field is refused, never cut to C001.
      {"customer too long",
       {},
       {"-C", "C001XYZ", "-f", "in.txt"},
       "secret",
       "Argument -C is longer than 4 characters",
       false},
  };
  for (const Case& c : cases) {
    UploadStandin standin(c.faults);
    WriteFile(standin.File("in.txt"), "some text\n");
    RunResult r = standin.Run(c.options, c.password);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // Comparing two booleans checks both ways: the line must be there when compressed is true and
    // missing when it is false.
    EXPECT_EQ(r.err.find("Compression Complete") != std::string::npos, c.compressed) << c.name;
    // No file may be registered after a failure, even when its section was accepted and the
    // registration itself was refused.
    EXPECT_EQ(standin.FileSetting("name"), "") << c.name;
    // The gzip copy of the customer's file goes with the run, however it ends.
    EXPECT_EQ(GzipCopies(standin.dir()), 0u) << c.name;
  }
}
