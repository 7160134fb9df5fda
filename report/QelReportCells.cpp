// Cells of a report row, formatted piece by piece from a row format.
#include "QelReportCells.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
  const std::string_view row(format != nullptr ? format : "");
  size_t begin = 0;
  while (begin < row.size()) {
    size_t end = row.find('|', begin);
    if (end == std::string_view::npos) end = row.size();
    const std::string_view piece = row.substr(begin, end - begin);
    begin = end + 1;
    if (piece.empty()) continue;
    size_t room = 0;
    char* cell = Next(room);
    if (cell == nullptr) break;
    // The common pieces without the cost of a printf call.
    if (piece.find('%') == std::string_view::npos) {
      Add(piece);
      continue;
    }
    if (piece == "%s") {
      const char* text = va_arg(*args, const char*);
      Add(text != nullptr ? text : "(null)");
      continue;
    }
    if (piece == "%u" || piece == "%d") {
      char digits[16];
      char* end = digits + sizeof digits;
      char* at = end;
      const int value = va_arg(*args, int);
      const bool negative = piece[1] == 'd' && value < 0;
      unsigned magnitude =
          negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
      do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (negative) *--at = '-';
      Add(std::string_view(at, static_cast<size_t>(end - at)));
      continue;
    }
    char pieceFormat[QELREPORT_RECORD_SIZE];
    const size_t kept = std::min(piece.size(), sizeof pieceFormat - 1);
    std::memcpy(pieceFormat, piece.data(), kept);
    pieceFormat[kept] = '\0';
    va_list copy;
    va_copy(copy, *args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(cell, room + 4, pieceFormat, copy);
#pragma GCC diagnostic pop
    va_end(copy);
    SkipArguments(piece, args);
    Close(cell, written > 0 ? std::min(static_cast<size_t>(written), room + 3) : 0, room);
  }
}
