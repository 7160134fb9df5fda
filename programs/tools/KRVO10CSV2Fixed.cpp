// Converts delimited records into fixed-width lines; without arguments, measures the fields.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QelBatchFrame.h"
#include "QelCsv.h"
#include "QelOutput.h"
#include "QelReport.h"
#include "QelSafeText.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

// Sizes the column table, and so also bounds the plain argument form to 1224 numbers and a record
// to 612 fields.
constexpr uint32_t kMaxColumns = 612;
constexpr uint32_t kStatisticsFields = 100;
constexpr size_t kHeadingSize = 256;
// Widest output line accepted; larger tables are a mistake, not a file layout.
constexpr uint64_t kMaxLineWidth = 1u << 20;

// Place of one input field in the output line, counted from 0. A length of 0, the default, means
// the field is not written.
struct Column {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Shortest and longest length seen for one field, held at 65535 when longer, and the field's text
// in the first record.
struct FieldStatistics {
  bool used = false;
  uint16_t smallest = 0;
  uint16_t largest = 0;
  char heading[kHeadingSize] = {};
};

struct Delimiter {
  const char* name;
  char character;
};
constexpr Delimiter kDelimiters[] = {
    {"TAB", '\t'}, {"SEMI-COLON", ';'}, {"COLON", ':'}, {"SPACE", ' '}};

// Leaves value unchanged on failure. The upper bound passed to the parser is what makes the
// narrowing cast lossless.
bool ParseNumber(const char* text, uint32_t& value) {
  int64_t number;
  if (!QelParseDecimal(text, 0, UINT32_MAX, number)) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// Fills the column table from the arguments; false after an error that ends the run.
bool ReadColumns(QelBatchControl* ctl, int argc, char** argv, std::vector<Column>& columns) {
  // Without arguments the table stays all zero, and main measures the fields instead of converting
  // them.
  if (argc < 2) return true;
  // The first argument alone chooses the syntax; the later ones are then read the same way.
  if (std::strchr(argv[1], ':') != nullptr) {
    ctl->Print(QEL_INFO, 0,
               "Your first argument includes a ':' so we will use the enhanced syntax "
               "(column:offset:length)");
    // Every refused argument is logged; any of them ends the run, as in the plain form.
    bool refused = false;
    for (int i = 1; i < argc; ++i) {
      const unsigned number = static_cast<unsigned>(i);
      std::string argument = argv[i];
      size_t first = argument.find(':');
      // The second search runs only if the first colon was found, since npos + 1 would wrap to 0
      // and search from the start again.
      size_t second = first == std::string::npos ? first : argument.find(':', first + 1);
      if (second == std::string::npos) {
        ctl->Print(QEL_ERROR, 0, "Argument %u does not have 3 elements (column:offset:length)",
                   number);
        refused = true;
        continue;
      }
      std::string parts[3] = {argument.substr(0, first),
                              argument.substr(first + 1, second - first - 1),
                              argument.substr(second + 1)};
      uint32_t column = 0, offset = 0, length = 0;
      if (!ParseNumber(parts[0].c_str(), column) || !ParseNumber(parts[1].c_str(), offset) ||
          !ParseNumber(parts[2].c_str(), length)) {
        ctl->Print(QEL_ERROR, 0, "Argument %u is not column:offset:length in decimal numbers",
                   number);
        return false;
      }
      if (column < 1 || column > kMaxColumns) {
        ctl->Print(QEL_ERROR, 0, "Argument %u exceeds the maximum column value of %u", column,
                   kMaxColumns);
        refused = true;
        continue;
      }
      // Columns are numbered from 1 on the command line: "3:10:5" puts the third field at offset
      // 10 with length 5, in columns[2]. A later argument for the same column replaces the earlier
      // one.
      columns[column - 1] = {offset, length};
    }
    return !refused;
  }
  // Keeps the index computed in the loop below inside the table: argument 1224 lands in
  // columns[611], the last element.
  if (static_cast<uint32_t>(argc - 1) > 2 * kMaxColumns) {
    ctl->Print(QEL_ERROR, 0, "At most %u numbers (offset and length of %u columns) can be given",
               2 * kMaxColumns, kMaxColumns);
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    uint32_t value = 0;
    if (!ParseNumber(argv[i], value)) {
      ctl->Print(QEL_ERROR, 0, "Argument %u ('%s') is not a decimal number",
                 static_cast<unsigned>(i), QelLogSafe(argv[i]).c_str());
      return false;
    }
    // Arguments pair up as offset, then length: the third and fourth both go to columns[1]. With
    // an odd count the last column keeps length 0 and is not written.
    Column& column = columns[static_cast<size_t>(i - 1) / 2];
    ((i - 1) % 2 == 0 ? column.offset : column.length) = value;
  }
  return true;
}

// Adds one record to the statistics. Fields past the first 100 are ignored, and the first record
// supplies the headings while its own lengths count in the minimum and maximum too.
void Measure(char** fields, uint32_t count, bool first, std::vector<FieldStatistics>& stats) {
  for (uint32_t n = 0; n < count && n < kStatisticsFields; ++n) {
    FieldStatistics& s = stats[n];
    const size_t length = std::strlen(fields[n]);
    const uint16_t length16 = static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX));
    if (first) {
      const size_t kept = strnlen(fields[n], sizeof s.heading - 1);
      std::memcpy(s.heading, fields[n], kept);
      s.heading[kept] = '\0';
      // Starts at the highest value so that the minimum taken below becomes this record's length;
      // the initial 0 could never be lowered.
      s.smallest = UINT16_MAX;
    }
    s.used = true;
    s.smallest = std::min(s.smallest, length16);
    s.largest = std::max(s.largest, length16);
  }
}

void ReportStatistics(QelBatchControl* ctl, const std::vector<FieldStatistics>& stats,
                      const char* programName) {
  QelReport report;
  QelReport_Init(&report, ctl);
  report.lineWidth = 1;
  report.AddColumn(5, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(5, "Min.", QELCOLUMN_RIGHT);
  report.AddColumn(5, "Max.", QELCOLUMN_RIGHT);
  report.AddColumn(100, "Heading Value", 0);
  report.PrintHeading(nullptr, "CSV Statistics", nullptr);
  uint32_t used = 0;
  // Measure fills each record from field 0 without gaps, so the first unused element ends the
  // list.
  while (used < kStatisticsFields && stats[used].used) {
    const FieldStatistics& s = stats[used];
    report.Print("%u|%u|%u|%s", used, s.smallest, s.largest, s.heading[0] ? s.heading : " ");
    ++used;
  }
  report.PrintFooter();
  report.Term();

  std::string usage = "\n Suggested Usage:\n\n \t";
  usage += programName;
  uint32_t offset = 0;
  for (uint32_t n = 0; n < used; ++n) {
    char pair[32];
    std::snprintf(pair, sizeof pair, " %u %u", offset, static_cast<unsigned>(stats[n].largest));
    usage += pair;
    // Leaves one blank between columns. Largest lengths of 5, 8 and 3 suggest the arguments 0 5 6
    // 8 15 3, which the plain form of ReadColumns accepts.
    offset += stats[n].largest + 1u;
  }
  usage += '\n';
  std::fflush(stdout);
  std::fwrite(usage.data(), 1, usage.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchFrame frame(argc, argv, "KRVO10CSV2Fixed",
                      "this program will convert a CSV file into a fixed length field file");
  QelBatchControl* ctl = frame.ctl;

  char delimiter = ',';
  if (const char* name = std::getenv("KRVODELIMITER")) {
    ctl->Print(QEL_NOTICE, 0, "Requested alternate delimiter: %s", QelLogSafe(name).c_str());
    const Delimiter* found = nullptr;
    for (const Delimiter& d : kDelimiters)
      if (strcasecmp(d.name, name) == 0) found = &d;
    if (found == nullptr) {
      ctl->Print(QEL_ERROR, 0, "Unknown delimiter");
      // Exit must not return here, because found is dereferenced right after this block.
      frame.Exit(1);
    }
    delimiter = found->character;
  }

  std::vector<Column> columns(kMaxColumns);
  if (!ReadColumns(ctl, argc, argv, columns)) frame.Exit(1);
  const bool statisticsMode = argc < 2;

  // The line must reach the farthest column end. The sum is taken in 64 bits because an offset and
  // a length near the 32-bit limit would wrap to a small width and pass the check below.
  uint64_t lineWidth = 0;
  for (const Column& c : columns)
    lineWidth = std::max<uint64_t>(lineWidth, uint64_t{c.offset} + c.length);
  if (lineWidth > kMaxLineWidth) {
    ctl->Print(QEL_ERROR, 0, "Line width %llu exceeds the limit of %llu",
               static_cast<unsigned long long>(lineWidth),
               static_cast<unsigned long long>(kMaxLineWidth));
    frame.Exit(1);
  }
  ctl->Print(QEL_NOTICE, 0, "Maximum offset is %u", static_cast<unsigned>(lineWidth));
  for (uint32_t n = 0; n < kMaxColumns; ++n)
    if (columns[n].offset != 0 || columns[n].length != 0)
      ctl->Print(QEL_NOTICE, 0, "Column %u will be written out to offset %u with a length of %u",
                 n + 1, columns[n].offset, columns[n].length);

  std::vector<FieldStatistics> stats(kStatisticsFields);
  std::string out;
  QelTextInput input(ctl, stdin, 10239);
  while (input.Next()) {
    input.TrimTrailingNonPrintable();
    QelArray fields;
    const uint32_t count = QELCSV_Parse(input.line(), input.length(), delimiter, fields);
    ctl->Print(QEL_NOTICE, 0, "Record %u has %u elements", static_cast<unsigned>(input.number()),
               count);
    char** values = fields.At<char*>(0);
    // Measuring writes no converted lines; the report has to wait until the whole input has been
    // read.
    if (statisticsMode) {
      Measure(values, count, input.number() == 1, stats);
      continue;
    }
    // Must come before the copy loop, which uses the field number as an index into the column
    // table.
    if (count > kMaxColumns) {
      ctl->Print(QEL_ERROR, 0, "Record %u has more than %u fields",
                 static_cast<unsigned>(input.number()), kMaxColumns);
      frame.Exit(1);
    }
    // Starting each record from blanks pads short values and clears gaps, missing fields and
    // whatever the previous record left in the buffer.
    out.assign(lineWidth, ' ');
    for (uint32_t n = 0; n < count; ++n) {
      // A value longer than its column is cut: "ABCDEFG" at offset 10 with length 5 puts ABCDE in
      // bytes 10 to 14. The copy stays inside the line because lineWidth covers every column's
      // end. Where columns overlap, the later field overwrites the earlier.
      const size_t length = std::min<size_t>(std::strlen(values[n]), columns[n].length);
      std::memcpy(out.data() + columns[n].offset, values[n], length);
    }
    out += '\n';
    QelOutput_Write(stdout, out.data(), out.size());
  }
  // After a failed read the run ends before the report, so statistics from part of the input are
  // not shown as complete.
  if (input.failed()) frame.Exit(1);
  if (statisticsMode) ReportStatistics(ctl, stats, argv[0]);
  // A line cut at the read limit lost fields: the output is not the input converted.
  frame.Exit(input.cutLines() > 0 ? 1 : 0);
}
