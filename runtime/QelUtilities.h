// Text, number, path, byte-order and platform helpers of the runtime library.
// Texts are treated in the C locale, except that bytes 0x80-0xFF are text (letters of other
// languages): only control characters are not printable, and blanks are 0x00-0x20.
#pragma once

#include <endian.h>  // htole16, htole32, htole64: host to little-endian

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QelArray.h"
#include "QelCsv.h"
#include "QelEncoding.h"
#include "QelFilter.h"
#include "QelMap.h"

// ---- Character classes. ----
inline bool QelIsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// Everything but the control characters 0x00-0x1F and 0x7F.
inline bool QelIsPrintable(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) != 0x7F;
}

// ---- Texts edited in place. ----
char* QelStrTrim(char* text);
std::string QelStrTrim(std::string_view text);  // a trimmed copy
char* QelStrTrimLeft(char* text);
void QelStrTrimRight(char* text);
// Removes every occurrence of character; returns 0.
int QelStrRemoveChars(char* text, char character);
// Cuts text at the first occurrence of the first character of the set that occurs in it;
// returns that position, or nullptr when none occurs.
char* QelStrTrimAtFirst(char* text, const char* characters);
// 1 lower case, 2 upper case, 3 first upper and rest lower, 4 swap upper letters to lower and
// everything else to upper; other modes change nothing.
void QelStrCase(char* text, int mode);

// ---- Copies. ----
// The printable characters of text; buffer (at least strlen(text) + 1) may be text itself.
char* QelStrPrintable(const char* text, char* buffer);
std::string QelStrPrintable(std::string_view text);
// text without the characters of the set; buffer as for QelStrPrintable.
char* QelStrStrip(const char* text, char* buffer, const char* characters);
std::string QelStrStrip(std::string_view text, std::string_view characters);
// At most length bytes of text (stopping at NUL), every non-printable byte written as two
// upper-case hexadecimal digits.
std::string QelStrSafe(const char* text, size_t length);
// A fixed-width field without terminator as text, at most 255 characters.
std::string QelFixedToChar(const char* field, size_t width);
// The edit pattern of translation rules: "*" the whole source, "~" the next source character,
// "^" skips one, "\" first escapes, "#" alone the hashed form.
std::string QelStrWildReplace(std::string_view source, std::string_view pattern);
// QelStrWildReplace part by part of texts split at "." (empty parts skipped; only the first
// 10 source parts and 13 pattern parts take part), the results joined with ".".
std::string QelStrWildReplaceToken(std::string_view source, std::string_view pattern);
// Item n (from 1) of a comma-separated text, at most 31 characters.
std::string QelStrCommaItem(const char* text, int n);
// The value of the first "name=value" item of a ";"-separated text.
std::optional<std::string> QelGetValue(std::string_view text, std::string_view name);
// length hexadecimal digits as length/2 bytes (conversion stops at a non-digit, the rest stays
// zero); nullopt when length is odd or below 2.
std::optional<std::vector<unsigned char>> QelStrHex2Bin(const char* hex, size_t length);
// Prints each differing position of length bytes on standard output; returns their number.
size_t QelStrDiff(const char* a, const char* b, size_t length);
// The Code 39 mod-43 check character of at most length characters of text.
char QelStrnModulo43(const char* text, size_t length);

// ---- Character encoding of output. ----
// The code point that starts at text[at], advancing at past it: a valid UTF-8 sequence gives
// its character, any other byte is read as Latin-1 (one byte, its own value).
uint32_t QelTextNextCodePoint(std::string_view text, size_t& at);
// The most bytes of text, at most limit, that end on a character: a UTF-8 sequence is never
// cut (any other byte is a character of its own).
size_t QelTextCutLength(std::string_view text, size_t limit);
// The cell-cut of display text: at most limit bytes of text, ending on a whole character.
// Every cut of a text that is shown goes through it, never through a byte count.
std::string QelTextCut(std::string_view text, size_t limit);
// Characters of text as a page shows them: a valid UTF-8 sequence is one, any other byte one.
size_t QelTextWidth(std::string_view text);
// The bytes of the first characters of text, at most width of them (QelTextWidth's reading).
size_t QelTextCutWidth(std::string_view text, size_t width);
// text as valid UTF-8: valid sequences stay, every other byte 0x80-0xFF is read as Latin-1.
std::string QelStrUtf8(std::string_view text);
// Text for markup (HTML, XML, workbooks): QelStrUtf8 of text with every C0 control character
// other than tab, line feed and carriage return written as U+FFFD, since XML carries them in no
// form at all.
std::string QelStrMarkup(std::string_view text);
// QelStrMarkup of text with ", &, ', < and > written as entities, for XML and HTML. Stops once
// limit bytes are written; a character or an entity is never cut.
std::string QelStrXmlEscape(std::string_view text, size_t limit = std::string::npos);

// ---- Numbers, truth values and durations. ----
constexpr int QEL_INT2STRING_PLAIN = 0x2;  // digits without thousands separators
// value in decimal with "," between groups of three; 0 gives "0" when flags is 0, else " ".
char* QelInt2StringR(uint64_t value, char* buffer, size_t size, int flags);
// The same, returning the length written.
size_t QelInt2Text(uint64_t value, char* buffer, size_t size, int flags);
std::string QelInt2String(uint64_t value, int flags = 0);
const char* QelBool2String(int value);
// 1 for 1/TRUE/YES, 0 for 0/FALSE/NO (any case), -1 otherwise.
int QelString2Bool(const char* text);
// A whole decimal number from low to high: an optional sign and digits, nothing else (no
// blanks, no other base). False for anything else, and for a number out of range or overflowing.
[[nodiscard]] bool QelParseDecimal(std::string_view text, int64_t low, int64_t high,
                                   int64_t& value);
// "D1:01:01:01", "H1:00:00", "M1:01" or "S59".
std::string QelInt2Duration(uint64_t seconds);
// "X-" and the CRC-32 of length bytes of text in eight upper-case hexadecimal digits.
std::string QelString2Hash(const char* text, size_t length);

// ---- Paths. ----
// With a "/" in path, directory gets path up to and including the last "/" and file the
// rest; without one, directory is "./" and file the whole path. Returns file.
std::string QelSplitPath(std::string_view path, std::string& directory, std::string& file);
// Separator: the last "/", else the last "\". directory gets path up to and including it and
// file the rest; without a separator directory gets the whole path and file is left as it is.
// Either out-parameter may be nullptr.
void QelGetPathFile(std::string_view path, std::string* directory, std::string* file);

// ---- Little-endian conversion of stored and exchanged integers. ----
inline uint16_t letoh16(uint16_t value) { return le16toh(value); }
inline uint32_t letoh32(uint32_t value) { return le32toh(value); }
inline uint64_t letoh64(uint64_t value) { return le64toh(value); }
inline uint32_t bswap32(uint32_t value) { return __builtin_bswap32(value); }

// ---- Operating system. ----
constexpr uint32_t QEL_OS_LINUX = 1;
uint32_t GetOSVersion();
// "Linux", "Solaris", "HP-UX", "AIX", "z/OS", "MacOS", "Windows" or "Unknown (n)".
std::string GetOSText(uint32_t code);
