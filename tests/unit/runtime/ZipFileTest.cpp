// Whole-file gzip compression and expansion.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Harness.h"
#include "QelZipFile.h"

using vtest::ReadFile;
using vtest::TempDir;
using vtest::WriteFile;

TEST(QelZipFile, CompressesAndExpandsWithCrcAndProgress) {
  TempDir dir;
  std::string text;
  // The text comes to 48890 bytes, which is five blocks of 10240, the last one partly filled. The
  // block count and the progress calls must therefore both be 6.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";  // several blocks
  WriteFile(dir.File("in.txt"), text);

  QelZipFile zip;
  QelZipFile_Init(zip);
  uint32_t calls = 0;
  uint64_t last = 0;
  zip.progress = [&](QelZipFile* z) {
    ++calls;
    last = z->bytesProcessed;
    return 1;
  };
  ASSERT_EQ(zip.Compress(dir.File("in.txt").c_str(), dir.File("out.gz").c_str()), 1);
  EXPECT_EQ(zip.inputSize, text.size());
  EXPECT_EQ(zip.bytesProcessed, text.size());
  EXPECT_EQ(zip.outputSize, ReadFile(dir.File("out.gz")).size());
  EXPECT_LT(zip.outputSize, text.size());
  const size_t blocks = (text.size() + 10239) / 10240;
  EXPECT_EQ(zip.blockCount, blocks + 1);
  EXPECT_EQ(calls, blocks + 1);  // once more after the last block
  EXPECT_EQ(last, text.size());
  // The checksum is that of the plain input, not of the compressed file.
  EXPECT_EQ(zip.crc32, crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));

  QelZipFile back;
  QelZipFile_Init(back);
  ASSERT_EQ(back.DeCompress(dir.File("out.gz").c_str(), dir.File("back.txt").c_str()), 1);
  EXPECT_EQ(ReadFile(dir.File("back.txt")), text);
  // Input size means the file that is read, so for expansion it is the compressed size.
  EXPECT_EQ(back.inputSize, zip.outputSize);
  // The output must not exist yet.
  EXPECT_EQ(back.DeCompress(dir.File("out.gz").c_str(), dir.File("back.txt").c_str()), 0);
}

TEST(QelZipFile, RefusesWhatItCannotDo) {
  TempDir dir;
  QelZipFile zip;
  QelZipFile_Init(zip);
  EXPECT_EQ(zip.Compress(dir.File("none.txt").c_str(), dir.File("out.gz").c_str()), 0);
  WriteFile(dir.File("in.txt"), "x");
  EXPECT_EQ(zip.Compress(dir.File("in.txt").c_str(), dir.File("no/such/dir/out.gz").c_str()), 0);
  EXPECT_EQ(zip.DeCompress(dir.File("none.gz").c_str(), dir.File("o.txt").c_str()), 0);
  // A cut gzip file is an error.
  ASSERT_EQ(zip.Compress(dir.File("in.txt").c_str(), dir.File("ok.gz").c_str()), 1);
  std::string gz = ReadFile(dir.File("ok.gz"));
  // A gzip file ends in an 8-byte trailer with checksum and length. Cutting 6 bytes leaves the
  // compressed data whole, so the error has to come from the incomplete trailer.
  WriteFile(dir.File("cut.gz"), gz.substr(0, gz.size() - 6));
  EXPECT_EQ(zip.DeCompress(dir.File("cut.gz").c_str(), dir.File("cut.txt").c_str()), 0);
}

// The function creates the file as well as naming it, so the second call cannot get the first name
// again. Since DeCompress refuses an existing output, such a name cannot be passed to it while the
// file is there.
TEST(QelZipFile, TemporaryNamesAreNewFilesInTheTemporaryDirectory) {
  TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  const std::string first = QelZipFile_GetTempFileName();
  const std::string second = QelZipFile_GetTempFileName();
  unsetenv("TMPDIR");
  EXPECT_EQ(first.rfind(dir.path() + "/QEL", 0), 0u) << first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(vtest::FileExists(first));
}
