// Option entries that hand the program its values in their own types: a number is checked and
// converted where it is parsed, a switch sets its bit, so the options struct holds what the run
// uses and no program converts an option's text again.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "QelBatch.h"
#include "QelDateRange.h"

// A decimal number from low to high. store receives every value the option gets (given, loaded
// with "*FI:" or from a web form) once it is checked; until then the listing shows defaultText.
QelBatchArg QelNumberEntryStoring(char letter, const char* caption, std::string defaultText,
                                  int64_t low, int64_t high, std::function<void(int64_t)> store);

// A number option whose default is number's value when the table is made.
template <std::integral Number>
QelBatchArg QelNumberEntry(char letter, const char* caption, Number& number, int64_t low,
                           int64_t high) {
  assert(std::in_range<Number>(low) && std::in_range<Number>(high));
  return QelNumberEntryStoring(letter, caption, std::to_string(number), low, high,
                               [&number](int64_t value) { number = static_cast<Number>(value); });
}

// A number option that may be absent: listed as empty until it is given.
template <std::integral Number>
QelBatchArg QelNumberEntry(char letter, const char* caption, std::optional<Number>& number,
                           int64_t low, int64_t high) {
  assert(std::in_range<Number>(low) && std::in_range<Number>(high));
  return QelNumberEntryStoring(letter, caption, number ? std::to_string(*number) : std::string(),
                               low, high,
                               [&number](int64_t value) { number = static_cast<Number>(value); });
}

// A text option: value holds the default and receives each value; check, when set, is called for
// every value the option receives.
inline QelBatchArg QelTextEntry(char letter, const char* caption, const char*& value,
                                uint32_t flags = 0, QelBatchArgCallback check = {}) {
  return {letter, caption, &value, flags, std::move(check), nullptr};
}

// An option naming a file or directory; kind is one of QELBATCHARG_FILE, QELBATCHARG_DIRECTORY,
// QELBATCHARG_PATH and QELBATCHARG_NEWFILE, which decide how the name is checked.
inline QelBatchArg QelFileEntry(char letter, const char* caption, const char*& path, uint32_t kind,
                                uint32_t flags = 0) {
  assert((kind & QELBATCHARG_PATHS) != 0 && (kind & ~QELBATCHARG_PATHS) == 0);
  return {letter, caption, &path, kind | flags, {}, nullptr};
}

// A date range option: text keeps the value as given, range receives it parsed.
inline QelBatchArg QelDateRangeEntry(char letter, const char* caption, const char*& text,
                                     QelDateRange& range, uint32_t flags = 0) {
  return {letter, caption, &text, QELBATCHARG_DATERANGE | flags, {}, &range};
}

// A switch held on its own: given, it sets given to 1.
inline QelBatchArg QelSwitchEntry(char letter, const char* caption, int& given) {
  return {letter, caption, nullptr, 0, {}, &given};
}

// A switch: given, it sets bit in bits.
inline QelBatchArg QelSwitchEntry(char letter, const char* caption, uint32_t& bits, uint32_t bit) {
  QelBatchArg entry{letter, caption, nullptr, 0, {}, &bits};
  entry.bit = bit;
  return entry;
}

// A switch that turns off what is on unless it is given: given, it clears bit in bits. Listed
// as true when the bit is off.
inline QelBatchArg QelSwitchClearEntry(char letter, const char* caption, uint32_t& bits,
                                       uint32_t bit) {
  QelBatchArg entry{letter, caption, nullptr, QELBATCHARG_CLEARBIT, {}, &bits};
  entry.bit = bit;
  return entry;
}
