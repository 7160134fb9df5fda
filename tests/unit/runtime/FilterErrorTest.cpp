// fnmatch is replaced in this test binary so that a test can make it fail; otherwise every
// call goes to the C library's fnmatch.
#include <dlfcn.h>
#include <fnmatch.h>
#include <gtest/gtest.h>

#include "QelUtilities.h"

namespace {
int forcedResult = 0;
bool forcing = false;
}  // namespace

extern "C" int fnmatch(const char* pattern, const char* text, int flags) {
  if (forcing) return forcedResult;
  using Fn = int (*)(const char*, const char*, int);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fnmatch"));
  return real(pattern, text, flags);
}

namespace {

struct ForcedFnmatch {
  explicit ForcedFnmatch(int result) {
    forcedResult = result;
    forcing = true;
  }
  ~ForcedFnmatch() { forcing = false; }
};

TEST(QelFilter, OnlyAZeroResultOfFnmatchIsAMatch) {
  {
    ForcedFnmatch error(-1);
    EXPECT_FALSE(QelFilter("*", "ABC", 1, 3));
  }
  {
    ForcedFnmatch noMatch(FNM_NOMATCH);
    EXPECT_FALSE(QelFilter("*", "ABC", 1, 3));
  }
  {
    ForcedFnmatch match(0);
    EXPECT_TRUE(QelFilter("X", "ABC", 1, 3));
  }
  EXPECT_TRUE(QelFilter("A*", "ABC", 2, 3));
}

}  // namespace
