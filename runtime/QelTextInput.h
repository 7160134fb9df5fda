// The one reader of text lines for every input file: plain or UTF-16, bounded lines, NUL bytes
// kept, read errors told apart from the end of the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

struct QelBatchControl;

class QelTextInput {
 public:
  // limit is the most characters a line keeps (its line end not counted); a longer line is cut
  // there, the rest up to its newline is skipped and a warning names the line once.
  // The first two bytes decide UTF-16 (a byte-order mark); detectedMessage is then logged at
  // level 2 (none: no message). UTF-16 input is read in 16-bit units: the line ends at the
  // unit 0x000A and a unit above 0xFF becomes "?".
  QelTextInput(QelBatchControl* batch, FILE* input, size_t limit,
               const char* detectedMessage = "Detected UNICODE input. Will convert to ASCII");

  // Reads the next line; false at the end of the input or on a read error (see failed()).
  [[nodiscard]] bool Next();

  // The line without its line end, NUL-terminated; it may hold NUL bytes of its own, so
  // length() is its true length.
  char* line() { return buffer_.data(); }
  size_t length() const { return length_; }
  std::string_view text() const { return {buffer_.data(), length_}; }
  // The line end that was read: "\n", "\r\n", or "" for a last line without one.
  const char* ending() const { return ending_; }
  size_t number() const { return number_; }      // number of the current line, from 1
  bool cut() const { return cut_; }              // the line was longer than the limit
  size_t cutLines() const { return cutLines_; }  // lines cut so far
  bool utf16() const { return utf16_; }
  // True when reading stopped on an input error (logged at level 0); error() is its errno.
  bool failed() const { return failed_; }
  int error() const { return error_; }

  // A caller that handles over-long lines itself turns the warning off.
  void WarnLongLines(bool on) { warnLong_ = on; }
  // Where a longer line is read as several: it is handed out in pieces of the limit, each
  // counted as a line, with no warning; a newline right after a full piece ends that piece.
  void SplitLongLines(bool on) { split_ = on; }
  // With split lines: the current piece is not the end of its line (the next piece goes on
  // with it), and the number of the line it belongs to, from 1.
  bool continues() const { return continues_; }
  size_t wholeLineNumber() const { return wholeLines_; }

  // Keeps only the printable characters (NUL bytes and control characters go).
  void StripNonPrintable();
  // Cuts the characters at the end of the line that are not printable.
  void TrimTrailingNonPrintable();
  // True when the line holds nothing but blanks and control characters.
  bool Blank() const;

 private:
  // What one line's read took: its kept length, the last character seen, whether characters
  // past the limit were dropped and whether a newline ended it.
  struct Taken {
    size_t length = 0;
    int last = EOF;
    bool dropped = false;
    bool newline = false;
    bool full = false;  // a piece of a split line ends here
  };
  int Byte();
  int Unit();
  bool Keep(Taken& taken, int c);
  void TakeUnits(Taken& taken);
  void TakePlain(Taken& taken);

  QelBatchControl* batch_;
  FILE* input_;
  size_t limit_;
  const char* detectedMessage_;
  std::vector<char> buffer_;
  size_t length_ = 0;
  const char* ending_ = "";
  size_t number_ = 0;
  int peeked_[2] = {};
  int peekedCount_ = 0;
  int peekedAt_ = 0;
  int held_ = EOF;  // a character read past a full piece, handed out first
  int error_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool utf16_ = false;
  bool bigEndian_ = false;
  bool cut_ = false;
  size_t cutLines_ = 0;
  bool continues_ = false;
  size_t wholeLines_ = 0;
  bool failed_ = false;
  bool warnLong_ = true;
  bool split_ = false;
};
