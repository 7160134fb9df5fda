// A small .xlsx workbook: sheets of text and number cells, saved to a file or to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QelOwnFile.h"

struct lxw_workbook;
struct lxw_worksheet;

using QelWorkbookSheet = lxw_worksheet;

class QelWorkbook {
 public:
  // A new empty workbook, or nullptr (the reason in error).
  [[nodiscard]] static std::unique_ptr<QelWorkbook> Create(std::string& error);
  ~QelWorkbook();  // releases the workbook and its memory image
  QelWorkbook(const QelWorkbook&) = delete;
  QelWorkbook& operator=(const QelWorkbook&) = delete;

  // Adds a sheet after checking its name; nullptr when the name is not valid or in use.
  [[nodiscard]] QelWorkbookSheet* NewSheet(const char* name);
  // Cells are 0-based. Within a sheet rows go in ascending order: a row before the one being
  // written is refused.
  [[nodiscard]] bool SetText(QelWorkbookSheet* sheet, uint32_t row, uint32_t column,
                             const char* text);
  [[nodiscard]] bool SetNumber(QelWorkbookSheet* sheet, uint32_t row, uint32_t column,
                               double value);
  // Writes the workbook to the file (replacing it). A workbook is assembled once: after a save
  // the image is kept and later saves write the same bytes.
  [[nodiscard]] bool SaveFile(const char* path);
  // The workbook's bytes; they stay owned by the workbook until it is released.
  [[nodiscard]] bool SaveMemory(const char** data, size_t* size);
  // The text of the last error.
  const char* LastError() const { return error_.c_str(); }

 private:
  QelWorkbook() = default;
  [[nodiscard]] bool Assemble();

  lxw_workbook* book_ = nullptr;
  std::string tmpdir_;  // for the library's row files and the scratch file
  QelOwnFile scratch_;  // the file the workbook is assembled in, only while it is assembled
  std::vector<char> image_;
  bool assembled_ = false;
  std::string error_;
};
