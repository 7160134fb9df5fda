/*
 * Turns volume keys and flag words into text and back into bits, orders keys, and classifies
 * barcodes by their characters. The flag functions share one letter table: FlagBit maps a letter
 * to its bit, ParseFlags collects such bits into two masks, VerifyFlags tests a flag word against
 * them, and FormatFlagsAsString writes the letters out again. Nothing here sends a request;
 * setting or clearing flags changes only the body passed in.
 */
#include "KRVO10Volume_Helper.h"

#include <cctype>
#include <cstring>

#include "KRVO10KeyText.h"

// A letter's position is its bit number, so moving one changes the meaning of flag words. Both
// tables must hold the same 32 letters, or a set bit would be left out of the text.
const char KRVO10VolumeFlagLetters[33] = "aQSUDIMCurGENtmAhBlLOXcnKZHFpWod";
const char KRVO10VolumeFlagTextOrder[33] = "aABcCdDEGhHIKlLmMnNoOpQrFStuUWXZ";

std::string KRVO10VolumeHelper_FormatAsString(std::string_view customer, std::string_view media,
                                              std::string_view volume) {
  return KRVO10KeyText(customer, media, volume);
}

std::string KRVO10VolumeHelper_FormatKeyAsString(const KRVO10VolumeKey& key) {
  return KRVO10VolumeHelper_FormatAsString(key.customerId(), key.mediaId(), key.volumeId());
}

int KRVO10VolumeHelper_KeySort(const KRVO10VolumeKey& a, const KRVO10VolumeKey& b) {
  // strncmp with the field size, because a full field may have no terminating NUL.
  int result = std::strncmp(a.customer, b.customer, sizeof a.customer);
  if (result == 0) result = std::strncmp(a.media, b.media, sizeof a.media);
  if (result == 0) result = std::strncmp(a.volume, b.volume, sizeof a.volume);
  return result;
}

uint32_t KRVO10VolumeHelper_FlagBit(char letter) {
  // strchr would find the terminator at index 32, and shifting a 32-bit value by 32 is undefined.
  if (letter == '\0') return 0;
  const char* at = std::strchr(KRVO10VolumeFlagLetters, letter);
  return at == nullptr ? 0 : uint32_t{1} << (at - KRVO10VolumeFlagLetters);
}

size_t KRVO10VolumeHelper_ParseFlags(std::string_view text, uint32_t& mustSet,
                                     uint32_t& mustClear) {
  mustSet = 0;
  mustClear = 0;
  // "S!D" gives mustSet 0x4 and mustClear 0x10. A "!" governs only the next letter, a run of them
  // counts as one, and one at the end is ignored, as are unknown letters.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '!') {
      mustSet |= KRVO10VolumeHelper_FlagBit(text[i]);
      continue;
    }
    while (i < text.size() && text[i] == '!') ++i;
    if (i < text.size()) mustClear |= KRVO10VolumeHelper_FlagBit(text[i]);
  }
  return text.size();
}

bool KRVO10VolumeHelper_VerifyFlags(uint32_t flagWord, uint32_t mustSet, uint32_t mustClear) {
  if (mustSet == 0 && mustClear == 0) return true;
  return (flagWord & mustSet) == mustSet && (flagWord & mustClear) == 0;
}

// True only when all the bits are set; with bits 0 it is true for every flag word.
bool KRVO10VolumeHelper_CheckFlags(uint32_t flagWord, uint32_t bits) {
  return (flagWord & bits) == bits;
}

uint32_t KRVO10VolumeHelper_SetFlags(KRVO10VolumeBody& body, uint32_t bits) {
  body.setFlags(body.flags() | bits);
  return body.flags();
}

uint32_t KRVO10VolumeHelper_UnSetFlags(KRVO10VolumeBody& body, uint32_t bits) {
  body.setFlags(body.flags() & ~bits);
  return body.flags();
}

std::string KRVO10VolumeHelper_FormatFlagsAsString(uint32_t flagWord) {
  std::string text;
  // Follows the text order, not the bit order: 0x14 holds S (bit 2) and D (bit 4) and gives "DS".
  for (const char* letter = KRVO10VolumeFlagTextOrder; *letter != '\0'; ++letter) {
    if (flagWord & KRVO10VolumeHelper_FlagBit(*letter)) text.push_back(*letter);
  }
  return text;
}

bool KRVO10VolumeHelper_IsHashedBarcode(std::string_view text) {
  if (text.size() < 10 || text[0] != 'X' || text[1] != '-') return false;
  for (size_t i = 2; i < 10; ++i) {
    // The cast is needed because isxdigit is undefined for negative char values other than EOF.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

unsigned KRVO10VolumeHelper_GetGeneration(std::string_view text) {
  text = krvo::FieldOf(text, 10);
  if (text.size() != 8) return 0;
  const char type = text[6], code = text[7];
  switch (type) {
    case 'L':
      if (code >= '1' && code <= '9') return static_cast<unsigned>(code - '0');
      // Letters T to X stand for 3 to 7, so a barcode ending in "LW" gives 3 + 3 = 6.
      if (code >= 'T' && code <= 'X') return static_cast<unsigned>(code - 'T') + 3;
      return 0;
    case 'J':
      return (code >= 'A' && code <= 'C') ? static_cast<unsigned>(code - 'A') + 1 : 0;
    case 'M':
      return code == '8' ? 8 : 0;
    case 'T':
      return (code == '1' || code == '2') ? static_cast<unsigned>(code - '0') : 0;
    default:
      return 0;
  }
}
