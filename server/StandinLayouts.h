// Byte layouts of the records the stand-in keeps, with the names a fixture gives their fields.
// Bytes that no named field covers are kept as they are and written back as "reserved" runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

enum class FieldKind {
  kText,  // fixed-width text
  kU8,
  kU16,
  kU32,
  kI32,        // slot values (negative: level and slot)
  kBit,        // one option bit of a byte: a boolean in the fixture
  kFlags,      // volume flag word: letters in the fixture
  kDate,       // packed date: "YYYY-MM-DD", "permanent" or a number
  kZoneTable,  // 200 entries of 12 bytes whose first u32 is a zone identifier
};

struct Field {
  const char* name;
  FieldKind kind;
  uint16_t offset;
  uint16_t width;    // bytes (text width; 1, 2 or 4 for numbers)
  uint8_t mask = 0;  // kBit only
};

struct Layout {
  const char* what;
  size_t size;
  std::vector<Field> fields;
};

const Layout& CustomerLayout();       // 336 bytes
const Layout& MediaLayout();          // 600 bytes
const Layout& RepositoryLayout();     // 3164 bytes
const Layout& VolumeBodyLayout();     // 300 bytes
const Layout& ClusterLayout();        // 160 bytes
const Layout& ZoneLayout();           // 104 bytes
const Layout& AttributeBodyLayout();  // 308 bytes (the value at 52)

// Volume flag letters by bit, and the order in which a flag text is written.
std::string FlagsToText(uint32_t flags);
// Letters to bits; false for a character that is no flag letter.
bool TextToFlags(const std::string& text, uint32_t& flags);

// Packed dates: a made date has bits 31 and 30 set, the day in 29-24, month in 19-16, year 15-0.
uint32_t PackDate(int year, int month, int day);
bool ParseDate(const std::string& text, uint32_t& packed);
// "YYYY-MM-DD" or "permanent" when the value has exactly that form, else empty.
std::string DateText(uint32_t packed);

}  // namespace standin
