/*
 * Checks helpers for paths, byte order, operating system names and UTF-16 input. The first three
 * are plain calls compared with fixed results. The encoding tests keep state between calls:
 * QelEncoding_Init clears the record, CheckType sets its flags from the first bytes of the input,
 * and ConvertToASCII then acts on those flags and counts the lines it converted. That order
 * matters, since the conversion writes nothing when no mark was found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QelUtilities.h"

namespace {

// QelSplitPath cuts after the last slash, treats a backslash as an ordinary character and gives
// "./" when there is no slash. QelGetPathFile falls back to the last backslash when it finds no
// slash.
TEST(QelPaths, SplitPathAndGetPathFile) {
  const struct {
    const char* path;
    const char* directory;
    const char* file;
  } split[] = {
      {"/data/in/*.csv", "/data/in/", "*.csv"},
      {"*.csv", "./", "*.csv"},
      {"/", "/", ""},
      {"dir/", "dir/", ""},
      {"a\\b", "./", "a\\b"},
  };
  for (const auto& s : split) {
    std::string directory, file;
    EXPECT_EQ(QelSplitPath(s.path, directory, file), s.file);
    EXPECT_EQ(directory, s.directory) << s.path;
    EXPECT_EQ(file, s.file) << s.path;
  }

  std::string directory = "old", file = "old";
  QelGetPathFile("C:\\backup\\db.bak", &directory, &file);
  EXPECT_EQ(directory, "C:\\backup\\");
  EXPECT_EQ(file, "db.bak");
  QelGetPathFile("/a\\b/c", &directory, &file);  // the slash wins over a later backslash
  EXPECT_EQ(directory, "/a\\b/");
  EXPECT_EQ(file, "c");
  file = "kept";
  // With neither separator the whole text goes to the directory and the file name is not touched,
  // unlike QelSplitPath. Either output may be null.
  QelGetPathFile("plain", &directory, &file);
  EXPECT_EQ(directory, "plain");
  EXPECT_EQ(file, "kept");
  QelGetPathFile("/x/y", nullptr, &file);
  EXPECT_EQ(file, "y");
}

TEST(QelByteOrder, LittleEndianConversions) {
  const unsigned char stored[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint16_t v16;
  uint32_t v32;
  uint64_t v64;
  // memcpy keeps the bytes in their stored order and needs no alignment, so the expected values
  // hold on a host of either byte order.
  memcpy(&v16, stored, 2);
  memcpy(&v32, stored, 4);
  memcpy(&v64, stored, 8);
  EXPECT_EQ(letoh16(v16), 0x0201);
  EXPECT_EQ(letoh32(v32), 0x04030201u);
  EXPECT_EQ(letoh64(v64), 0x0807060504030201ull);
  EXPECT_EQ(htole32(letoh32(v32)), v32);
  EXPECT_EQ(htole16(uint16_t{0x0201}), v16);
  EXPECT_EQ(htole64(0x0807060504030201ull), v64);
  EXPECT_EQ(bswap32(0x01020304u), 0x04030201u);
}

// The name comes from the low byte of the code: 0x1FF is 511, but its low byte 0xFF shows as 255.
TEST(QelOperatingSystem, CodesAndNames) {
  EXPECT_EQ(GetOSVersion(), 1u);
  const struct {
    uint32_t code;
    const char* name;
  } names[] = {
      {1, "Linux"},     {2, "Solaris"},     {3, "HP-UX"},
      {4, "AIX"},       {5, "z/OS"},        {6, "MacOS"},
      {100, "Windows"}, {7, "Unknown (7)"}, {0x1FF, "Unknown (255)"},
  };
  for (const auto& n : names) EXPECT_EQ(GetOSText(n.code), n.name);
}

// A UTF-16 file read line by line with fgets, the buffer zeroed before each read.
std::string ReadConverted(const std::string& bytes, QelEncoding& encoding) {
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  std::string text;
  char line[64];
  bool first = true;
  while (true) {
    // fgets does not say how much it read, and UTF-16 text is full of NUL bytes, so strlen cannot
    // tell either. Zeroing keeps bytes of the previous line out of the rest of the buffer.
    memset(line, 0, sizeof line);
    // fgets stops after the byte 0A. A big endian newline, 00 0A, ends there, but a little endian
    // one, 0A 00, leaves its 00 to open the next read. That is why the little endian sample takes
    // three reads and the big endian one two.
    if (fgets(line, sizeof line, file) == nullptr) break;
    // The mark stands at the start of the file alone, so later lines must not be tested for it.
    if (first) encoding.CheckType(reinterpret_cast<unsigned char*>(line));
    first = false;
    // Two input bytes make one character, so 64 bytes need 32 and one more for the terminator.
    char out[sizeof line / 2 + 1];
    encoding.ConvertToASCII(line, sizeof line, out);
    text += out;
    text += '|';
  }
  fclose(file);
  return text;
}

TEST(QelEncoding, ConvertsUtf16LinesBothOrders) {
  const std::string little(
      "\xFF\xFE"
      "a\0b\0\n\0"
      "c\0\n\0",
      12);
  QelEncoding encoding;
  QelEncoding_Init(encoding);
  // The high byte of the last newline is read as a last, empty line.
  EXPECT_EQ(ReadConverted(little, encoding), "ab\n|c\n||");
  EXPECT_EQ(encoding.flags, QelEncoding::kUtf16);
  EXPECT_EQ(encoding.linesConverted, 3u);

  const std::string big(
      "\xFE\xFF"
      "\0a\0b\0\n"
      "\0c\0\n",
      12);
  QelEncoding_Init(encoding);
  EXPECT_EQ(ReadConverted(big, encoding), "ab\n|c\n|");
  EXPECT_EQ(encoding.flags, QelEncoding::kUtf16 | QelEncoding::kBigEndian);

  // Plain input is left alone: output is not written.
  QelEncoding_Init(encoding);
  const unsigned char plain[2] = {'a', 'b'};
  encoding.CheckType(plain);
  char out[4] = "xyz";
  encoding.ConvertToASCII("ab", 3, out);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(encoding.linesConverted, 0u);

  const struct {
    unsigned char bytes[2];
    uint32_t before;
    uint32_t after;
  } marks[] = {
      {{0xFF, 0xFE}, 0, QelEncoding::kUtf16},
      {{0xFF, 0x00}, 3, 0},
      {{0xFE, 0xFF}, 0, QelEncoding::kUtf16 | QelEncoding::kBigEndian},
      {{0xFE, 0x00}, 2, QelEncoding::kBigEndian},
      {{'x', 0xFE}, 3, 3},
  };
  for (const auto& m : marks) {
    // CheckType starts from the flags already set: FF 00 takes 3 down to 0, while a first byte of
    // 'x' leaves 3 as it was.
    encoding.flags = m.before;
    encoding.CheckType(m.bytes);
    EXPECT_EQ(encoding.flags, m.after);
  }
}

}  // namespace
