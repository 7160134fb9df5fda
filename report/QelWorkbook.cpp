#include "QelWorkbook.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QelFormat.h"
#include "QelOutputFile.h"
#include "QelOwnFile.h"
#include "QelUtilities.h"

namespace {

// The name the workbook is created with; it is replaced before the library opens it.
constexpr char kUnnamed[] = "qelbook.xlsx";

bool ReadWholeFile(const std::string& path, std::vector<char>& data, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = QelFormat("cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  data.clear();
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    data.insert(data.end(), chunk, chunk + got);
  }
  if (std::ferror(file.get())) {
    error = QelFormat("cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<QelWorkbook> QelWorkbook::Create(std::string& error) {
  std::unique_ptr<QelWorkbook> book(new QelWorkbook());
  // Rows go out in order per sheet: each row is written to an unnamed scratch file when the
  // next one starts, so a sheet of any length takes the memory of one row.
  book->tmpdir_ = QelTemporaryDirectory();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = book->tmpdir_.data();
  // The library opens the name only when the workbook is assembled; Assemble names the file.
  book->book_ = workbook_new_opt(kUnnamed, &options);
  if (book->book_ == nullptr) {
    error = "cannot create a workbook";
    return nullptr;
  }
  return book;
}

QelWorkbook::~QelWorkbook() {
  if (book_ != nullptr) {
    lxw_workbook_free(book_);
  }
}

QelWorkbookSheet* QelWorkbook::NewSheet(const char* name) {
  if (assembled_) {
    error_ = "the workbook is already saved";
    return nullptr;
  }
  if (name == nullptr || *name == '\0') {
    error_ = "sheet name is empty";
    return nullptr;
  }
  lxw_error result = workbook_validate_sheet_name(book_, name);
  if (result != LXW_NO_ERROR) {
    error_ = QelFormat("sheet name \"%s\": %s", name, lxw_strerror(result));
    return nullptr;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
  if (sheet == nullptr) {
    error_ = QelFormat("cannot add sheet \"%s\"", name);
  }
  return sheet;
}

bool QelWorkbook::SetText(QelWorkbookSheet* sheet, uint32_t row, uint32_t column,
                          const char* text) {
  if (assembled_ || sheet == nullptr) {
    error_ = assembled_ ? "the workbook is already saved" : "no sheet";
    return false;
  }
  // Shared strings are XML: the text must be valid UTF-8.
  lxw_error result =
      worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                             QelStrMarkup(text != nullptr ? text : "").c_str(), nullptr);
  if (result != LXW_NO_ERROR) {
    error_ = QelFormat("cell %u/%u: %s", row, column, lxw_strerror(result));
    return false;
  }
  return true;
}

bool QelWorkbook::SetNumber(QelWorkbookSheet* sheet, uint32_t row, uint32_t column, double value) {
  if (assembled_ || sheet == nullptr) {
    error_ = assembled_ ? "the workbook is already saved" : "no sheet";
    return false;
  }
  lxw_error result =
      worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), value, nullptr);
  if (result != LXW_NO_ERROR) {
    error_ = QelFormat("cell %u/%u: %s", row, column, lxw_strerror(result));
    return false;
  }
  return true;
}

bool QelWorkbook::Assemble() {
  if (assembled_) {
    return !image_.empty();
  }
  assembled_ = true;
  // The finished workbook goes to a named file: a private new one, made only now so that no run
  // leaves one behind however it ends, and removed once read.
  if (!scratch_.CreateTemporary(tmpdir_, "qelbook-", 0600) || !scratch_.Close()) {
    error_ =
        QelFormat("cannot create a scratch file in %s: %s", tmpdir_.c_str(), std::strerror(errno));
    scratch_.Remove();
    return false;
  }
  char* name = lxw_strdup(scratch_.name().c_str());
  if (name == nullptr) {
    error_ = "cannot assemble the workbook: out of memory";
    scratch_.Remove();
    return false;
  }
  std::free(book_->filename);  // the library's own copy of kUnnamed
  book_->filename = name;
  lxw_error result = workbook_close(book_);  // frees the library's workbook in any case
  book_ = nullptr;
  if (result != LXW_NO_ERROR) {
    error_ = QelFormat("cannot assemble the workbook: %s", lxw_strerror(result));
    return false;
  }
  const bool read = ReadWholeFile(scratch_.name(), image_, error_);
  scratch_.Remove();
  if (!read) {
    image_.clear();
    return false;
  }
  if (image_.empty()) {
    error_ = "the assembled workbook is empty";
    return false;
  }
  return true;
}

bool QelWorkbook::SaveMemory(const char** data, size_t* size) {
  if (!Assemble()) {
    return false;
  }
  *data = image_.data();
  *size = image_.size();
  return true;
}

bool QelWorkbook::SaveFile(const char* path) {
  std::string name = path;
  return Assemble() &&
         QelOutputFile_WriteWhole(name, image_.data(), image_.size(), 0666, 0, error_);
}
