/*
 * Describes where each named value sits in the fixed-size binary records, and converts volume flag
 * words and packed dates to and from text. Each layout function hands out one table that is built
 * on its first call and shared from then on, so callers may keep the reference for the life of the
 * program. The tables are plain data: offsets, widths and overlaps are not checked here. The
 * conversions hold no state, and any non-empty text that a writing function yields is accepted by
 * the matching reading function and gives the same value back.
 */
#include "StandinLayouts.h"

#include <cstdio>

namespace standin {

using K = FieldKind;

// Several options share one byte and differ only in their mask: byte 320 holds four, so 0x28 there
// means hidden (0x08) and nodupglobal (0x20). A new option needs a pair of offset and mask that is
// not taken yet.
const Layout& CustomerLayout() {
  static const Layout layout{"customer",
                             336,
                             {{"description", K::kText, 40, 40},
                              {"strategies", K::kU16, 280, 2},
                              {"strategyErrors", K::kU16, 284, 2},
                              {"counter1", K::kU32, 300, 4},
                              {"counter2", K::kU32, 304, 4},
                              {"account", K::kU32, 312, 4},
                              {"category", K::kU8, 316, 1},
                              {"hidden", K::kBit, 320, 1, 0x08},
                              {"lockvolumes", K::kBit, 320, 1, 0x10},
                              {"nodupglobal", K::kBit, 320, 1, 0x20},
                              {"nodupcustomer", K::kBit, 320, 1, 0x40},
                              {"realtimecounts", K::kBit, 321, 1, 0x04},
                              {"daysSinceStrategy", K::kU16, 326, 2}}};
  return layout;
}

// Options spread over bytes 80 to 82. Names that also occur in the customer layout, such as hidden
// and lockvolumes, have other offsets and masks here, so the entries cannot be copied from one
// table to the other.
const Layout& MediaLayout() {
  static const Layout layout{"media",
                             600,
                             {{"description", K::kText, 44, 20},
                              {"nomovebackwarning", K::kBit, 80, 1, 0x20},
                              {"usesmod43", K::kBit, 80, 1, 0x40},
                              {"defaulttype", K::kBit, 80, 1, 0x80},
                              {"usesman", K::kBit, 81, 1, 0x01},
                              {"autocontainer", K::kBit, 81, 1, 0x02},
                              {"lockvolumes", K::kBit, 81, 1, 0x04},
                              {"listinbuilt", K::kBit, 81, 1, 0x08},
                              {"doublemovewarnings", K::kBit, 81, 1, 0x20},
                              {"realtimecounts", K::kBit, 81, 1, 0x80},
                              {"nohealth", K::kBit, 82, 1, 0x02},
                              {"hidden", K::kBit, 82, 1, 0x04},
                              {"relaxedbarcode", K::kBit, 82, 1, 0x10},
                              {"stockcontrolled", K::kBit, 82, 1, 0x20},
                              {"autostock", K::kBit, 82, 1, 0x40},
                              {"volumes", K::kU32, 344, 4},
                              {"moving", K::kU32, 348, 4},
                              {"overdue", K::kU32, 564, 4},
                              {"daysSinceOffsite", K::kU16, 570, 2},
                              {"daysSinceSync", K::kU16, 572, 2},
                              {"auditFailures", K::kU16, 574, 2},
                              {"scratchDeficit", K::kU32, 580, 4}}};
  return layout;
}

// The zone table takes 200 * 12 = 2400 bytes from offset 68 and so ends before 2468, well clear of
// slottingMode at 2501. The two bytes of outgoing at 3162 close the record at exactly 3164.
const Layout& RepositoryLayout() {
  static const Layout layout{"repository",
                             3164,
                             {{"description", K::kText, 40, 20},
                              {"slots", K::kU32, 60, 4},
                              {"noreslot", K::kBit, 64, 1, 0x01},
                              {"forcesman", K::kBit, 64, 1, 0x02},
                              {"retainmovingslot", K::kBit, 64, 1, 0x04},
                              {"nonext", K::kBit, 64, 1, 0x20},
                              {"offsite", K::kBit, 64, 1, 0x40},
                              {"primary", K::kBit, 64, 1, 0x80},
                              {"zerocontainer", K::kBit, 65, 1, 0x01},
                              {"slotted", K::kBit, 65, 1, 0x02},
                              {"intoverlap", K::kBit, 65, 1, 0x04},
                              {"noremove", K::kBit, 65, 1, 0x20},
                              {"nodistribution", K::kBit, 65, 1, 0x80},
                              {"voldelete", K::kBit, 66, 1, 0x01},
                              {"internaluse", K::kBit, 66, 1, 0x04},
                              {"noslotonmove", K::kBit, 66, 1, 0x08},
                              {"noslotonmoveincontainer", K::kBit, 66, 1, 0x10},
                              {"purgecontainer", K::kBit, 66, 1, 0x20},
                              {"requiretagonmove", K::kBit, 66, 1, 0x80},
                              {"requirenotagonconfirm", K::kBit, 67, 1, 0x01},
                              {"nobackwarddatechange", K::kBit, 67, 1, 0x02},
                              {"ignorehomeslot", K::kBit, 67, 1, 0x04},
                              {"purgedatacluster", K::kBit, 67, 1, 0x08},
                              {"confirmcontainercontents", K::kBit, 67, 1, 0x40},
                              {"movecontainercontents", K::kBit, 67, 1, 0x80},
                              {"zones", K::kZoneTable, 68, 2400},
                              {"slottingMode", K::kU8, 2501, 1},
                              {"queueOrder", K::kU8, 2502, 1},
                              {"next", K::kText, 3144, 4},
                              {"highWater", K::kU16, 3148, 2},
                              {"type", K::kU8, 3150, 1},
                              {"capacity", K::kU32, 3152, 4},
                              {"usage", K::kU32, 3156, 4},
                              {"incoming", K::kU16, 3160, 2},
                              {"outgoing", K::kU16, 3162, 2}}};
  return layout;
}

// Offsets count from the start of the body, without the volume key. HandleListVolume places the
// body at byte 12 of its entry, so the flags at 36 appear at 48 there. That handler also reads the
// flag word at 36 by number, so moving the field means changing both places.
const Layout& VolumeBodyLayout() {
  static const Layout layout{"volume",
                             300,
                             {{"lastUpdate", K::kU32, 24, 4},
                              {"lastUpdateMicros", K::kU32, 28, 4},
                              {"flags", K::kFlags, 36, 4},
                              {"moveProgram", K::kU16, 44, 2},
                              {"moveUser", K::kText, 48, 16},
                              {"confirmTime", K::kU32, 64, 4},
                              {"targetRepository", K::kText, 76, 4},
                              {"targetSlot", K::kI32, 80, 4},
                              {"currentRepository", K::kText, 120, 4},
                              {"currentSlot", K::kI32, 124, 4},
                              {"scanUser", K::kText, 136, 16},
                              {"scanTime", K::kU32, 152, 4},
                              {"confirmedRepository", K::kText, 164, 4},
                              {"confirmedSlot", K::kI32, 168, 4},
                              {"homeSlot", K::kI32, 172, 4},
                              {"homeRepository", K::kText, 176, 4},
                              {"generation", K::kU8, 188, 1},
                              {"usage", K::kU8, 189, 1},
                              {"usageCount", K::kU16, 190, 2},
                              {"lastReadTime", K::kU32, 192, 4},
                              {"auditTime", K::kU32, 196, 4},
                              {"systemId", K::kU32, 200, 4},
                              {"stage", K::kU8, 204, 1},
                              {"stockId", K::kU8, 205, 1},
                              {"globalDuplicates", K::kU16, 208, 2},
                              {"customerDuplicates", K::kU16, 210, 2},
                              {"moveTime", K::kU32, 216, 4},
                              {"moveDate", K::kDate, 220, 4},
                              {"requestTime", K::kU32, 224, 4},
                              {"expiryDate", K::kDate, 232, 4},
                              {"dataCluster", K::kU32, 236, 4},
                              {"lastWriteTime", K::kU32, 240, 4},
                              {"lastMountTime", K::kU32, 252, 4},
                              {"container", K::kU32, 264, 4},
                              {"usageKey", K::kU32, 268, 4},
                              {"contentCount", K::kU32, 272, 4},
                              {"capacity", K::kU8, 299, 1}}};
  return layout;
}

const Layout& ClusterLayout() {
  static const Layout layout{"cluster", 160, {{"name", K::kText, 44, 80}}};
  return layout;
}

const Layout& ZoneLayout() {
  static const Layout layout{"zone",
                             104,
                             {{"description", K::kText, 36, 20},
                              {"name", K::kText, 56, 10},
                              {"word1", K::kU32, 72, 4},
                              {"word2", K::kU32, 76, 4}}};
  return layout;
}

// The value runs to the very end, 52 + 256 = 308. Widening it means a larger record, and with it a
// larger entry in HandleListAttributes, which adds 16 bytes in front.
const Layout& AttributeBodyLayout() {
  static const Layout layout{"attribute", 308, {{"value", K::kText, 52, 256}}};
  return layout;
}

// A letter's position is its bit number: a is bit 0, B is bit 17 and d is bit 31. The 32 letters
// must stay distinct, because a lookup finds only the first of two equal ones. Reordering them
// changes the meaning of flag texts already written.
static const char kFlagLetters[] = "aQSUDIMCurGENtmAhBlLOXcnKZHFpWod";
// The same 32 letters in writing order. A letter left out here would vanish from the text, and one
// that kFlagLetters lacks would give FlagsToText no valid bit to shift by.
static const char kFlagOrder[] = "aABcCdDEGhHIKlLmMnNoOpQrFStuUWXZ";

// Walks the writing order and looks up the bit of each letter, so the text does not follow bit
// order: 0x00008002 gives "AQ", although Q is bit 1 and A is bit 15. Zero gives empty text.
std::string FlagsToText(uint32_t flags) {
  std::string out;
  for (const char* c = kFlagOrder; *c; ++c) {
    int bit = static_cast<int>(std::string_view(kFlagLetters).find(*c));
    if (flags & (1u << bit)) out.push_back(*c);
  }
  return out;
}

// Order and repeats do not matter, since a letter just sets its bit: "QA" and "AQA" both give
// 0x00008002. Empty text is valid and gives 0. On false, flags holds the bits of the letters
// before the bad one and must not be used.
bool TextToFlags(const std::string& text, uint32_t& flags) {
  flags = 0;
  for (char c : text) {
    size_t bit = std::string_view(kFlagLetters).find(c);
    if (c == '\0' || bit == std::string_view::npos) return false;
    flags |= 1u << bit;
  }
  return true;
}

// Shifts the parts into place without a range check, so callers check first, as ParseDate does.
// For 2024-03-15 the parts 0xC0000000, 0x0F000000, 0x00030000 and 0x07E8 combine to 0xCF0307E8.
uint32_t PackDate(int year, int month, int day) {
  return 0xC0000000u | static_cast<uint32_t>(day) << 24 | static_cast<uint32_t>(month) << 16 |
         static_cast<uint32_t>(year);
}

// Writes packed only on success. The value for "permanent" has bit 30 clear, so no date made by
// PackDate can equal it.
bool ParseDate(const std::string& text, uint32_t& packed) {
  if (text == "permanent") {
    packed = 0x80000000u;
    return true;
  }
  int y, m, d;
  char tail;
  // The extra %c detects text after the day: "2024-03-15x" converts four items and is refused,
  // while a complete date converts three. The widths are upper limits, so "2024-3-5" is accepted
  // too.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 1 || y > 65535 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  packed = PackDate(y, m, d);
  return true;
}

std::string DateText(uint32_t packed) {
  if (packed == 0x80000000u) return "permanent";
  // Both marker bits must be set and bits 23 to 20, which belong to neither day nor month, must be
  // clear. Ignoring stray bits would give a text that packs back to a different value. A zero word
  // ends here as well.
  if ((packed & 0xC0F00000u) != 0xC0000000u) return "";
  // The day is read six bits wide, so a set bit 29 yields 32 or more and fails the range check
  // instead of being dropped unnoticed.
  int y = packed & 0xFFFF, m = (packed >> 16) & 0xF, d = (packed >> 24) & 0x3F;
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  // A five-digit year still fits the buffer, with 11 characters and the terminator, but ParseDate
  // reads at most four year digits, so the text could not be read back.
  if (y > 9999) return "";
  return text;
}

}  // namespace standin
