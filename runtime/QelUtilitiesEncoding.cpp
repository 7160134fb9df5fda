// Character encoding of output texts: UTF-8 with a Latin-1 reading of stray bytes.
#include "QelUtilities.h"

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at text[at] (2 to 4), or 0 when there is none. Overlong
// forms, surrogates and values above U+10FFFF are not valid.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return left >= 2 && IsContinuation(byte(1)) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The length test must come first, since byte() reads text[at + i] without a bounds check.
    if (left < 3 || !IsContinuation(byte(1)) || !IsContinuation(byte(2))) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !IsContinuation(byte(1)) || !IsContinuation(byte(2)) ||
        !IsContinuation(byte(3)))
      return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

// Decodes the character at at and moves at past it. A byte that starts no valid sequence is
// returned as its own value, the Latin-1 reading, and at moves by one, so loops over a text always
// make progress. The caller must make sure that at is below text.size().
uint32_t QelTextNextCodePoint(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 0 : SequenceLength(text, at);
  if (length == 0) {
    ++at;
    return lead;
  }
  // The shift leaves just the payload bits of the lead byte: mask 1F for two bytes, 0F for three
  // and 07 for four. Each continuation byte then adds six bits.
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    value = value << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  at += length;
  return value;
}

std::string QelTextCut(std::string_view text, size_t limit) {
  return std::string(text.substr(0, QelTextCutLength(text, limit)));
}

// Returns the largest length up to limit that does not split a valid character. For the bytes 61
// C3 A9 and limit 2 it steps back from A9 to C3, sees that this character ends at 3, and returns
// 1.
size_t QelTextCutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t at = limit;
  // Back over continuation bytes to the byte that may start the character cut at limit.
  while (at > 0 && limit - at < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  size_t next = at;
  QelTextNextCodePoint(text, next);
  // If the character found ends at or before limit, the bytes stepped over were stray ones, and
  // cutting at limit splits nothing.
  return next > limit ? at : limit;
}

// Counts characters, not bytes or screen columns; a stray byte counts as one.
size_t QelTextWidth(std::string_view text) {
  size_t width = 0;
  for (size_t at = 0; at < text.size(); ++width) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else {
      QelTextNextCodePoint(text, at);
    }
  }
  return width;
}

// Takes a width in characters but returns a length in bytes, ready for substr.
size_t QelTextCutWidth(std::string_view text, size_t width) {
  if (text.size() <= width) return text.size();  // never more characters than bytes
  size_t at = 0;
  for (size_t n = 0; n < width && at < text.size(); ++n) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else {
      QelTextNextCodePoint(text, at);
    }
  }
  return at;
}

std::string QelStrUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : SequenceLength(text, at);
    if (length != 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Writes the stray byte as the two-byte UTF-8 form of its Latin-1 character: E9 becomes C3
      // A9. SequenceLength returned 0, so lead is at least 80 here.
      out += static_cast<char>(0xC0 | lead >> 6);
      out += static_cast<char>(0x80 | (lead & 0x3F));
      ++at;
    }
  }
  return out;
}

std::string QelStrMarkup(std::string_view text) {
  std::string out = QelStrUtf8(text);
  for (size_t at = 0; at < out.size(); ++at) {
    const auto c = static_cast<unsigned char>(out[at]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      // The replacement, U+FFFD, is three bytes long in place of one, so at skips two more and the
      // loop's own step the third. Searching bytewise is correct because no byte of a multibyte
      // character is below 80.
      out.replace(at, 1, "\xEF\xBF\xBD");
      at += 2;
    }
  }
  return out;
}

std::string QelStrXmlEscape(std::string_view text, size_t limit) {
  const std::string utf8 = QelStrMarkup(text);
  std::string out;
  out.reserve(utf8.size() + 16);
  // The limit is tested before each character and not after it, so entities and multibyte
  // characters stay whole and the result can run past limit. With limit 3, "ab&" gives "ab&amp;",
  // seven bytes.
  for (size_t at = 0; at < utf8.size() && out.size() < limit;) {
    const char c = utf8[at];
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default: {
        const size_t start = at;
        QelTextNextCodePoint(utf8, at);  // the whole character
        out.append(utf8, start, at - start);
        // Goes on with the for loop and skips the ++at below, since at already stands behind the
        // character.
        continue;
      }
    }
    ++at;
  }
  return out;
}
