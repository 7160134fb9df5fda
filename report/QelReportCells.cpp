// Cells of a report row, formatted piece by piece from a row format.
#include "QelReportCells.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kRowBytes = QELREPORT_RECORD_SIZE - 1;

// Moves args past the arguments that one piece of a printf format takes.
void SkipArguments(std::string_view piece, va_list* args) {
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '%') continue;
    if (++i < piece.size() && piece[i] == '%') continue;
    while (i < piece.size() && std::strchr("-+ #0'", piece[i]) != nullptr) ++i;
    if (i < piece.size() && piece[i] == '*') {
      (void)va_arg(*args, int);
      ++i;
    }
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') ++i;
    if (i < piece.size() && piece[i] == '.') {
      ++i;
      if (i < piece.size() && piece[i] == '*') {
        (void)va_arg(*args, int);
        ++i;
      }
      while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') ++i;
    }
    int longs = 0;
    char size = 0;
    for (; i < piece.size() && std::strchr("hlLjzt", piece[i]) != nullptr; ++i) {
      if (piece[i] == 'l') ++longs;
      size = piece[i];
    }
    if (i >= piece.size()) break;
    switch (piece[i]) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'c':
        if (longs == 2) {
          (void)va_arg(*args, long long);
        } else if (longs == 1) {
          (void)va_arg(*args, long);
        } else if (size == 'j') {
          (void)va_arg(*args, intmax_t);
        } else if (size == 'z') {
          (void)va_arg(*args, size_t);
        } else if (size == 't') {
          (void)va_arg(*args, ptrdiff_t);
        } else {
          (void)va_arg(*args, int);
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (size == 'L') {
          (void)va_arg(*args, long double);
        } else {
          (void)va_arg(*args, double);
        }
        break;
      case 's':
      case 'p':
      case 'n':
        (void)va_arg(*args, void*);
        break;
      default:
        break;
    }
  }
}

// A piece of literal text around at most one conversion %d, %i, %u (also with "l") or %s, with
// no flags but "-" and "0" and a fixed width: written as printf writes it, without its cost.
struct Plain {
  std::string_view before, after;
  char type = 0;  // 0: literal text only
  bool left = false, zero = false, isLong = false;
  size_t width = 0;

  // False for a piece that needs printf.
  bool Parse(std::string_view piece) {
    if (piece.size() >= QELREPORT_RECORD_SIZE) return false;  // printf sees it cut
    const size_t at = piece.find('%');
    before = piece.substr(0, std::min(at, piece.size()));
    if (at == std::string_view::npos) return true;
    size_t i = at + 1;
    for (; i < piece.size() && (piece[i] == '-' || piece[i] == '0'); ++i) {
      (piece[i] == '-' ? left : zero) = true;
    }
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
      width = width * 10 + static_cast<size_t>(piece[i] - '0');
      if (width > QELREPORT_RECORD_SIZE) return false;
    }
    if (i < piece.size() && piece[i] == 'l') {
      isLong = true;
      ++i;
    }
    if (i >= piece.size()) return false;
    type = piece[i];
    after = piece.substr(i + 1);
    if (after.find('%') != std::string_view::npos) return false;
    switch (type) {
      case 'd':
      case 'i':
      case 'u':
        return true;
      case 's':
        return !zero && !isLong;
      default:
        return false;
    }
  }

  // Writes at most limit bytes at out and returns the length of the whole text.
  size_t Write(char* out, size_t limit, va_list* args) const {
    size_t size = 0;
    const auto put = [&](const char* text, size_t length) {
      if (size < limit) std::memcpy(out + size, text, std::min(length, limit - size));
      size += length;
    };
    const auto fill = [&](char c, size_t count) {
      if (size < limit) std::memset(out + size, c, std::min(count, limit - size));
      size += count;
    };
    put(before.data(), before.size());
    if (type == 0) return size;
    std::string_view value;
    bool negative = false;
    char digits[24];
    if (type == 's') {
      const char* text = va_arg(*args, const char*);
      value = text != nullptr ? text : "(null)";
    } else {
      unsigned long long magnitude;
      if (type == 'u') {
        magnitude = isLong ? va_arg(*args, unsigned long) : va_arg(*args, unsigned);
      } else {
        const long long number = isLong ? va_arg(*args, long) : va_arg(*args, int);
        negative = number < 0;
        magnitude = negative ? 0ull - static_cast<unsigned long long>(number)
                             : static_cast<unsigned long long>(number);
      }
      char* const end = digits + sizeof digits;
      char* at = end;
      do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      value = std::string_view(at, static_cast<size_t>(end - at));
    }
    const size_t shown = value.size() + (negative ? 1 : 0);
    const size_t pad = width > shown ? width - shown : 0;
    if (!left && !zero) fill(' ', pad);
    if (negative) put("-", 1);
    if (!left && zero) fill('0', pad);
    put(value.data(), value.size());
    if (left) fill(' ', pad);
    put(after.data(), after.size());
    return size;
  }
};

// A row format split into its pieces; the pieces past the cells a row can have are dropped.
struct RowFormat {
  struct Piece {
    std::string_view text;
    Plain plain;
    bool plainOk = false;
  };
  const char* pointer = nullptr;          // the format kept, when text holds it
  char text[QELREPORT_RECORD_SIZE] = {};  // a copy of a format shorter than a record line
  uint32_t count = 0;
  Piece pieces[QELREPORT_MAX_COLUMNS];

  // Splits row, which stays where it is while the pieces are used.
  void Split(std::string_view row) {
    count = 0;
    size_t begin = 0;
    while (begin < row.size() && count < QELREPORT_MAX_COLUMNS) {
      size_t end = row.find('|', begin);
      if (end == std::string_view::npos) end = row.size();
      const std::string_view piece = row.substr(begin, end - begin);
      begin = end + 1;
      if (piece.empty()) continue;
      Piece& added = pieces[count++];
      added.text = piece;
      added.plain = Plain{};
      added.plainOk = added.plain.Parse(piece);
    }
  }
};

// Rows are printed with few formats, each many times: their splits are kept, found by the
// format's address and checked against its text. The cache holds nothing to destroy, so a row
// printed while the program ends still finds it. A format too long to keep is split where it is,
// for this row only.
const RowFormat& Split(const char* format) {
  constexpr uint32_t kKept = 4;
  thread_local RowFormat kept[kKept];
  thread_local uint32_t next = 0;
  for (const RowFormat& entry : kept) {
    if (entry.pointer == format && std::strcmp(format, entry.text) == 0) return entry;
  }
  const size_t length = strnlen(format, QELREPORT_RECORD_SIZE);
  if (length == QELREPORT_RECORD_SIZE) {
    thread_local RowFormat unkept;
    unkept.Split(std::string_view(format));
    return unkept;
  }
  RowFormat& entry = kept[next++ % kKept];
  std::memcpy(entry.text, format, length + 1);
  entry.pointer = format;
  entry.Split(std::string_view(entry.text, length));
  return entry;
}

}  // namespace

char* QelReportCells::Next(size_t& room) {
  if (count >= QELREPORT_MAX_COLUMNS) return nullptr;
  // Past the row's bytes every further cell is empty and shares the last terminator.
  room = used_ < kRowBytes ? kRowBytes - used_ : 0;
  return buffer_ + std::min(used_, kRowBytes);
}

void QelReportCells::Close(char* cell, size_t length, size_t room) {
  if (length > room) length = QelTextCutLength(std::string_view(cell, length), room);
  cell[length] = '\0';
  if (length > 0) length = QelBatch_MaskSecrets(log_, cell, length, room + 1);
  values[count] = cell;
  lengths[count++] = length;
  used_ = static_cast<size_t>(cell - buffer_) + length + 1;
}

QelReportCells& QelReportCells::Add(std::string_view text) {
  size_t room = 0;
  if (char* cell = Next(room)) {
    // Copies up to three bytes beyond the room, so that the cut sees the whole character.
    const size_t copied = std::min(text.size(), room + 3);
    std::memcpy(cell, text.data(), copied);
    Close(cell, copied, room);
  }
  return *this;
}

QelReportCells& QelReportCells::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, &args);
  va_end(args);
  return *this;
}

void QelReportCells::VPrintf(const char* format, va_list* args) {
  if (format == nullptr) return;
  const RowFormat& row = Split(format);
  for (uint32_t i = 0; i < row.count; ++i) {
    const RowFormat::Piece& piece = row.pieces[i];
    size_t room = 0;
    char* cell = Next(room);
    if (cell == nullptr) break;
    if (piece.plainOk) {
      const size_t written = piece.plain.Write(cell, room + 3, args);
      Close(cell, std::min(written, room + 3), room);
      continue;
    }
    char pieceFormat[QELREPORT_RECORD_SIZE];
    const size_t kept = std::min(piece.text.size(), sizeof pieceFormat - 1);
    std::memcpy(pieceFormat, piece.text.data(), kept);
    pieceFormat[kept] = '\0';
    va_list copy;
    va_copy(copy, *args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(cell, room + 4, pieceFormat, copy);
#pragma GCC diagnostic pop
    va_end(copy);
    SkipArguments(piece.text, args);
    Close(cell, written > 0 ? std::min(static_cast<size_t>(written), room + 3) : 0, room);
  }
}
