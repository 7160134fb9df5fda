#include <gtest/gtest.h>

#include <string>

#include "KRVO10VolumeFilter.h"
#include "ModelTestLog.h"

namespace {

struct Id {
  const char* customer;
  const char* media;
  const char* volume;
  const char* repository;
  uint32_t flags;
};

bool Selects(const KRVO10VolumeFilterControl& f, const Id& id) {
  return f.CompareCustomer(id.customer) && f.CompareMedia(id.media) && f.CompareVolume(id.volume) &&
         f.CompareRepository(id.repository) && f.CompareFlags(id.flags);
}

KRVO10VolumeFilterControl Parsed(const std::string& text) {
  KRVO10VolumeFilterControl filter;
  KRVO10ParseVolumeFilter_Init(&filter);
  (void)filter.Parse(text, nullptr);  // a refused filter is a case too: it selects nothing
  return filter;
}

}  // namespace

TEST(VolumeFilter, InterpretationLogLines) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"*.*.*", "Customer(*) Media(*) Volume(*) Repository(*) Flags()"},
      {"ABC*", "Customer(*) Media(*) Volume(ABC*) Repository(*) Flags()"},
      {"C1.V*", "Customer(C1) Media(*) Volume(V*) Repository(*) Flags()"},
      {"C*.M1.*@VLT1+M!a", "Customer(C*) Media(M1) Volume(*) Repository(VLT1) Flags(M!a)"},
      {"", "Customer(*) Media(*) Volume(*) Repository(*) Flags()"},
      {"..A..B...C.D.", "Customer(A) Media(B) Volume(C) Repository(*) Flags()"},
      {"V1@", "Customer(*) Media(*) Volume(V1) Repository() Flags()"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    KRVO10VolumeFilterControl filter;
    KRVO10ParseVolumeFilter_Init(&filter);
    (void)filter.Parse(c.text, &log.batch);  // each case checks the log
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0], std::string("QVM001N Volume filter interpreted as: ") + c.line) << c.text;
  }
}

TEST(VolumeFilter, SelectionTable) {
  const Id c1 = {"C1", "M1", "V0001", "VLT1", 0x40};       // moving
  const Id c1audit = {"C1", "M1", "V0002", "VLT1", 0x41};  // moving, audit failed
  const Id c1lib = {"C1", "M1", "V0003", "LIB1", 0x40};    // moving, other repository
  const Id c1still = {"C1", "M1", "V0004", "VLT1", 0x00};  // not moving
  const Id c2 = {"C2", "M2", "ABC123", "VLT1", 0x80040};   // moving, flag L
  const Id ab = {"AB", "M1", "V1", "R", 0};
  struct Case {
    const char* text;
    Id id;
    bool selected;
  } cases[] = {
      {"*.*.*", c1, true},
      {"*.*.*", ab, true},
      {"ABC*", c2, true},
      {"ABC*", c1, false},
      {"C1.V*", c1, true},
      {"C1.V*", c2, false},
      {"C*.M1.*@VLT1+M!a", c1, true},
      {"C*.M1.*@VLT1+M!a", c1audit, false},
      {"C*.M1.*@VLT1+M!a", c1lib, false},
      {"C*.M1.*@VLT1+M!a", c1still, false},
      {"C*.M1.*@VLT1+M!a", c2, false},
      // Flags before the repository: all of "M@VLT1" is flag text, and "@", "V", "T" and "1"
      // are no flags: the filter is refused and selects nothing.
      {"*.*.*+M@VLT1", c1, false},
      {"*.*.*+M@VLT1", c2, false},
      {"*.*.*+q", c1, false},
      {"*.*.*+q", ab, false},
      {"", c1, true},
      // A short identifier is matched without its padding.
      {"AB.*.*", ab, true},
      {"AB\?\?.*.*", ab, false},
      {"*.*.*@", c1, false},
      {"*.*.*@", ab, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Selects(Parsed(c.text), c.id), c.selected) << c.text << " " << c.id.volume;
  }
}

TEST(VolumeFilter, FixedWidthFieldsAndLongText) {
  const KRVO10VolumeFilterControl filter = Parsed("AB.CD.0123456789");
  // Identifiers read from records: padded with NUL or full width without terminator.
  EXPECT_TRUE(filter.CompareCustomer(std::string_view("AB\0\0", 4)));
  EXPECT_TRUE(filter.CompareMedia(std::string_view("CDEF", 2)));
  EXPECT_TRUE(filter.CompareVolume(std::string_view("0123456789XYZ", 13)));
  EXPECT_FALSE(filter.CompareCustomer(std::string_view("ABC\0", 4)));

  const std::string longText = "C1.M1." + std::string(600 - 6, 'V');
  const KRVO10VolumeFilterControl cut = Parsed(longText);
  EXPECT_EQ(cut.text.size(), 511u);
  EXPECT_EQ(cut.volumePattern->size(), 511u - 6);

  // A second parse starts from nothing.
  KRVO10VolumeFilterControl again = Parsed("C1.M1.V1@R+M");
  EXPECT_TRUE(again.Parse("V2", nullptr));
  EXPECT_FALSE(again.customerPattern || again.mediaPattern || again.repositoryPattern ||
               again.flagText || again.mustSet);
  EXPECT_EQ(*again.volumePattern, "V2");

  const KRVO10VolumeFilterControl empty = Parsed("");
  EXPECT_FALSE(empty.customerPattern || empty.mediaPattern || empty.volumePattern ||
               empty.repositoryPattern || empty.flagText);
  EXPECT_TRUE(empty.CompareFlags(0xFFFFFFFF));
}

namespace {

// A character of the flag part that is no flag is refused, so a mistyped flag never widens the
// selection: "+q" would otherwise select every volume.
TEST(VolumeFilter, UnknownFlagIsRefused) {
  struct Case {
    const char* text;
    char unknown;
  } cases[] = {
      {"*.*.*+q", 'q'},  {"C1.M1.*+M@VLT1", '@'}, {"C1.L5.*+M!aq", 'q'},
      {"C1.*.*+M!a", 0}, {"C1.*.*@VLT1", 0},      {"*.*.*+", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KRVO10VolumeFilter_UnknownFlag(c.text), c.unknown) << c.text;
    CapturedLog log;
    KRVO10VolumeFilterControl filter;
    EXPECT_EQ(filter.Parse(c.text, &log.batch), c.unknown == 0) << c.text;
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].rfind(c.unknown ? "QVM000E Volume filter " : "QVM001N", 0), 0u) << lines[0];
  }
}

}  // namespace
