#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "QelBatch.h"
#include "QelFormat.h"

namespace {

std::string StreamText(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

TEST(BatchPrint, LineFormatCountsAndCrc) {
  QelBatchControl ctl;
  std::unique_ptr<FILE, int (*)(FILE*)> stream(std::tmpfile(), &std::fclose);
  ctl.messageStream = stream.get();
  std::strcpy(ctl.messagePrefix, "QVM");
  int n1 = ctl.Print(QEL_NOTICE, 5, "%s", "x");
  int n2 = ctl.Print(7, 1234, "debug %d", 42);
  std::string log = StreamText(stream.get());
  std::regex shape(
      "QVM005N-[0-9]{2}:[0-9]{2}:[0-9]{2} x\n"
      "QVM1234D-[0-9]{2}:[0-9]{2}:[0-9]{2} debug 42\n");
  EXPECT_TRUE(std::regex_match(log, shape)) << log;
  EXPECT_EQ(static_cast<size_t>(n1 + n2), log.size());
  EXPECT_EQ(ctl.recordsWritten, 2u);
  EXPECT_EQ(ctl.bytesWritten, log.size());
  EXPECT_EQ(ctl.sessionCRC, crc32(0, reinterpret_cast<const Bytef*>(log.data()), log.size()));
}

TEST(BatchFormat, GrowsBeyondSmallBuffer) {
  std::string big(1000, 'a');
  EXPECT_EQ(QelFormat("%s-%d", big.c_str(), 7), big + "-7");
  EXPECT_EQ(QelFormat("%#lx %#lx", 0ul, 255ul), "0 0xff");
}

}  // namespace
