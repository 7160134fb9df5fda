/*
 * Converts fixed-layout binary records to and from libconfig groups, driven by a table of fields
 * instead of code for each kind of record. Loading zeroes the record, writes each setting at its
 * field's offset, then ORs in the raw "reserved" bytes. Dumping goes the other way: it writes the
 * non-zero fields and tracks, bit by bit, what they account for, so that whatever is left comes
 * out as "reserved". The two directions must change together, since a dump uses the setting forms
 * that loading accepts.
 */
#include "StandinRecordConfig.h"

#include <cstring>
#include <vector>

#include "StandinBytes.h"

namespace standin {

// Both integer types are accepted because libconfig keeps small and large numbers as different
// types. A false return leaves out untouched. max must fit in 32 bits, or the final cast would
// drop high bits.
bool ReadUnsigned(const config_setting_t* s, uint64_t max, uint32_t& out) {
  int type = config_setting_type(s);
  if (type != CONFIG_TYPE_INT && type != CONFIG_TYPE_INT64) return false;
  long long v = config_setting_get_int64(s);
  if (v < 0 || static_cast<unsigned long long>(v) > max) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Values above 0x7FFFFFFF need the 64-bit type: 4294967295 stored as a plain int would become -1,
// which ReadUnsigned refuses.
void AddUnsigned(config_setting_t* group, const char* name, uint32_t value) {
  config_setting_t* s;
  if (value > 0x7FFFFFFFu) {
    s = config_setting_add(group, name, CONFIG_TYPE_INT64);
    config_setting_set_int64(s, value);
  } else {
    s = config_setting_add(group, name, CONFIG_TYPE_INT);
    config_setting_set_int(s, static_cast<int>(value));
  }
}

void AddString(config_setting_t* group, const char* name, const std::string& value) {
  config_setting_set_string(config_setting_add(group, name, CONFIG_TYPE_STRING), value.c_str());
}

// Decides whether DumpRecord can write a text as a string. The unsigned char matters: as signed
// values, bytes from 0x80 up would be negative and fail the test against 0x20.
static bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Slot values: a number, or "level.slot" for a two-level value.
static bool ReadSlot(const config_setting_t* s, int32_t& out) {
  int type = config_setting_type(s);
  if (type == CONFIG_TYPE_INT || type == CONFIG_TYPE_INT64) {
    long long v = config_setting_get_int64(s);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  if (type != CONFIG_TYPE_STRING) return false;
  unsigned level, slot;
  char tail;
  // The extra %c catches trailing characters: "2.5" converts two items and passes, "2.5x" converts
  // three and is refused.
  if (std::sscanf(config_setting_get_string(s), "%u.%u%c", &level, &slot, &tail) != 2 ||
      level < 1 || level > 32767 || slot > 32767)
    return false;
  // A two-level value is stored negated with the level in the high 16 bits: "2.5" gives 2 * 65536
  // + 5 = 131077, stored as -131077. With both parts at most 32767 the sum fits int32_t.
  out = -static_cast<int32_t>(level * 65536 + slot);
  return true;
}

// Inverse of the string form in ReadSlot; an empty result makes DumpRecord fall back to a plain
// number. -131077 gives "2.5", while -5 has level 0 and gives an empty string. INT32_MIN is turned
// away first because negating it overflows.
static std::string SlotText(int32_t value) {
  if (value >= 0 || value == INT32_MIN) return "";
  uint32_t v = static_cast<uint32_t>(-value);
  uint32_t level = v >> 16, slot = v & 0xFFFF;
  if (level < 1 || level > 32767 || slot > 32767) return "";
  return std::to_string(level) + "." + std::to_string(slot);
}

// On failure, why receives the words that LoadRecord puts after "must be". A zone list can fail
// after some of its entries are written, so rec may be partly filled when this returns false.
static bool LoadField(const config_setting_t* s, const Field& f, uint8_t* rec, std::string& why) {
  uint8_t* p = rec + f.offset;
  uint32_t u = 0;
  switch (f.kind) {
    case FieldKind::kText: {
      const char* text = config_setting_get_string(s);
      if (!text) return why = "a string", false;
      // A text of exactly f.width characters is accepted; it fills the field and leaves no room
      // for a terminator.
      if (std::strlen(text) > f.width)
        return why = "at most " + std::to_string(f.width) + " characters", false;
      PutText(p, f.width, text);
      return true;
    }
    case FieldKind::kU8:
      if (!ReadUnsigned(s, 0xFF, u)) return why = "a number 0-255", false;
      *p = static_cast<uint8_t>(u);
      return true;
    case FieldKind::kU16:
      if (!ReadUnsigned(s, 0xFFFF, u)) return why = "a number 0-65535", false;
      PutLE16(p, static_cast<uint16_t>(u));
      return true;
    case FieldKind::kU32:
      if (!ReadUnsigned(s, 0xFFFFFFFFu, u)) return why = "a number 0-4294967295", false;
      PutLE32(p, u);
      return true;
    case FieldKind::kI32: {
      int32_t v;
      if (!ReadSlot(s, v)) return why = "a slot number or \"level.slot\"", false;
      PutLE32(p, static_cast<uint32_t>(v));
      return true;
    }
    // Bit fields can share a byte, so only the bits in the mask are changed.
    case FieldKind::kBit:
      if (config_setting_type(s) != CONFIG_TYPE_BOOL) return why = "true or false", false;
      if (config_setting_get_bool(s))
        *p |= f.mask;
      else
        *p &= static_cast<uint8_t>(~f.mask);
      return true;
    case FieldKind::kFlags:
      if (config_setting_type(s) == CONFIG_TYPE_STRING) {
        if (!TextToFlags(config_setting_get_string(s), u)) return why = "flag letters", false;
      } else if (!ReadUnsigned(s, 0xFFFFFFFFu, u)) {
        return why = "flag letters or a number", false;
      }
      PutLE32(p, u);
      return true;
    case FieldKind::kDate:
      // A number is taken as well, because DumpRecord writes one when DateText gives no text for a
      // value.
      if (config_setting_type(s) == CONFIG_TYPE_STRING) {
        if (!ParseDate(config_setting_get_string(s), u))
          return why = "\"YYYY-MM-DD\", \"permanent\" or a number", false;
      } else if (!ReadUnsigned(s, 0xFFFFFFFFu, u)) {
        return why = "\"YYYY-MM-DD\", \"permanent\" or a number", false;
      }
      PutLE32(p, u);
      return true;
    case FieldKind::kZoneTable: {
      int n = config_setting_length(s);
      if (!config_setting_is_aggregate(s) || n > 200)
        return why = "a list of at most 200 zone numbers", false;
      for (int i = 0; i < n; ++i) {
        if (!ReadUnsigned(config_setting_get_elem(s, i), 0xFFFFFFFFu, u))
          return why = "zone numbers", false;
        // Entries are 12 bytes apart and only the first 4 bytes of each are written here; entry 2
        // goes to offset 24 of the table.
        PutLE32(p + 12 * i, u);
      }
      return true;
    }
  }
  return false;
}

static bool LoadReserved(const config_setting_t* s, size_t size,
                         std::vector<std::pair<uint32_t, Bytes>>& runs) {
  if (!config_setting_is_list(s)) return false;
  for (int i = 0; i < config_setting_length(s); ++i) {
    const config_setting_t* run = config_setting_get_elem(s, i);
    const config_setting_t* at = config_setting_get_member(run, "at");
    const char* hex = nullptr;
    uint32_t offset;
    Bytes bytes;
    // These limits let LoadRecord index rec without checking again. In a 336-byte record, at = 334
    // leaves room for two bytes of hex and no more.
    if (!at || !config_setting_lookup_string(run, "hex", &hex) || !ReadUnsigned(at, size, offset) ||
        !ParseHex(hex, bytes) || offset + bytes.size() > size)
      return false;
    runs.emplace_back(offset, std::move(bytes));
  }
  return true;
}

bool LoadRecord(const config_setting_t* group, const Layout& layout, uint8_t* rec,
                std::initializer_list<const char*> keys, std::string& error) {
  // DumpRecord leaves out zero fields, so a setting missing from the group has to mean zero.
  std::memset(rec, 0, layout.size);
  // Runs are held back until every field is written, because "reserved" may come earlier in the
  // group and a later field would overwrite its bytes.
  std::vector<std::pair<uint32_t, Bytes>> reserved;
  for (int i = 0; i < config_setting_length(group); ++i) {
    const config_setting_t* s = config_setting_get_elem(group, i);
    const char* name = config_setting_name(s);
    bool isKey = false;
    for (const char* k : keys) isKey = isKey || std::strcmp(k, name) == 0;
    if (isKey) continue;
    if (std::strcmp(name, "reserved") == 0) {
      if (!LoadReserved(s, layout.size, reserved)) {
        error =
            std::string(layout.what) + " \"reserved\" must be a list of { at = N; hex = \"...\"; }";
        return false;
      }
      continue;
    }
    const Field* field = nullptr;
    for (const Field& f : layout.fields)
      if (std::strcmp(f.name, name) == 0) field = &f;
    if (!field) {
      error = std::string("unknown ") + layout.what + " setting \"" + name + "\"";
      return false;
    }
    std::string why;
    if (!LoadField(s, *field, rec, why)) {
      error = std::string(layout.what) + " setting \"" + name + "\" must be " + why;
      return false;
    }
  }
  // Reserved bytes are the bits no field names; they are added to what the fields set.
  for (const auto& [offset, bytes] : reserved)
    for (size_t i = 0; i < bytes.size(); ++i) rec[offset + i] |= bytes[i];
  return true;
}

void DumpRecord(config_setting_t* group, const Layout& layout, const uint8_t* rec) {
  // One mask byte for each record byte; a set bit has been accounted for by a field and stays out
  // of "reserved".
  std::vector<uint8_t> covered(layout.size, 0);
  auto cover = [&](size_t offset, size_t n) { std::memset(covered.data() + offset, 0xFF, n); };
  for (const Field& f : layout.fields) {
    const uint8_t* p = rec + f.offset;
    switch (f.kind) {
      case FieldKind::kText: {
        std::string text = GetText(p, f.width);
        // An unprintable text is left uncovered, so its bytes survive as "reserved" instead.
        if (text.empty() || !Printable(text)) break;
        AddString(group, f.name, text);
        // Covers the terminator but nothing after it, so non-zero bytes behind the end of the text
        // are still dumped.
        cover(f.offset, text.size() < f.width ? text.size() + 1 : f.width);
        break;
      }
      case FieldKind::kU8:
        if (*p) AddUnsigned(group, f.name, *p);
        cover(f.offset, 1);
        break;
      case FieldKind::kU16:
        if (GetLE16(p)) AddUnsigned(group, f.name, GetLE16(p));
        cover(f.offset, 2);
        break;
      case FieldKind::kU32:
        if (GetLE32(p)) AddUnsigned(group, f.name, GetLE32(p));
        cover(f.offset, 4);
        break;
      case FieldKind::kI32: {
        int32_t v = static_cast<int32_t>(GetLE32(p));
        std::string text = SlotText(v);
        if (!text.empty()) {
          AddString(group, f.name, text);
        } else if (v != 0) {
          config_setting_set_int64(config_setting_add(group, f.name, CONFIG_TYPE_INT64), v);
        }
        cover(f.offset, 4);
        break;
      }
      case FieldKind::kBit:
        if (*p & f.mask)
          config_setting_set_bool(config_setting_add(group, f.name, CONFIG_TYPE_BOOL), 1);
        // ORs in the mask instead of calling cover(), so that bits of this byte that no field
        // names still reach "reserved".
        covered[f.offset] |= f.mask;
        break;
      case FieldKind::kFlags:
        if (GetLE32(p)) AddString(group, f.name, FlagsToText(GetLE32(p)));
        cover(f.offset, 4);
        break;
      case FieldKind::kDate: {
        uint32_t v = GetLE32(p);
        std::string text = DateText(v);
        if (!text.empty())
          AddString(group, f.name, text);
        else if (v)
          AddUnsigned(group, f.name, v);
        cover(f.offset, 4);
        break;
      }
      case FieldKind::kZoneTable: {
        // Trailing zero entries are dropped, but zeros before the last used entry stay because
        // position counts: 5, 0, 7 and then only zeros gives a list of three.
        int last = -1;
        for (int i = 0; i < 200; ++i)
          if (GetLE32(p + 12 * i)) last = i;
        if (last >= 0) {
          config_setting_t* list = config_setting_add(group, f.name, CONFIG_TYPE_ARRAY);
          for (int i = 0; i <= last; ++i) {
            uint32_t zone = GetLE32(p + 12 * i);
            if (zone > 0x7FFFFFFFu)
              config_setting_set_int64_elem(list, -1, zone);
            else
              config_setting_set_int_elem(list, -1, static_cast<int>(zone));
          }
        }
        // Only the zone numbers are covered; the other 8 bytes of each entry go to "reserved" when
        // they are not zero.
        for (int i = 0; i < 200; ++i) cover(f.offset + 12 * i, 4);
        break;
      }
    }
  }
  config_setting_t* reserved = nullptr;
  for (size_t i = 0; i < layout.size;) {
    if ((rec[i] & ~covered[i]) == 0) {
      ++i;
      continue;
    }
    size_t start = i;
    Bytes run;
    // A run goes on over up to 8 clean bytes, so a scattered area stays one run.
    size_t end = i;
    // Each uncovered bit found moves end, and the search limit with it. From a run ending at 10,
    // byte 18 still joins, while byte 19 starts a new run.
    for (size_t j = i; j < layout.size && j < end + 9; ++j)
      if (rec[j] & ~covered[j]) end = j;
    // Covered bits are masked out, so a run that crosses a field holds zeros there, and ORing them
    // in on load changes nothing.
    for (size_t j = start; j <= end; ++j) run.push_back(static_cast<uint8_t>(rec[j] & ~covered[j]));
    // The list is created with the first run, so a record with nothing left over gets no
    // "reserved" setting.
    if (!reserved) reserved = config_setting_add(group, "reserved", CONFIG_TYPE_LIST);
    config_setting_t* g = config_setting_add(reserved, nullptr, CONFIG_TYPE_GROUP);
    AddUnsigned(g, "at", static_cast<uint32_t>(start));
    AddString(g, "hex", HexOf(run.data(), run.size()));
    i = end + 1;
  }
}

}  // namespace standin
