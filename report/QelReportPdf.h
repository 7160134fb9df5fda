// PDF state of a report and the PDF rendering (libharu, QR codes by qrcodegen).
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

struct QelReport;
struct QelReportHeading;

struct QelHpdfFree {
  void operator()(HPDF_Doc document) const { HPDF_Free(document); }
};
using QelHpdfDocument = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, QelHpdfFree>;

// Flags of the PDF state.
enum : uint8_t {
  QELPDF_LOGO_DONE = 0x01,       // logo loading done
  QELPDF_TITLE_MARK_DUE = 0x02,  // a title bookmark is due
  QELPDF_NOTES_MARK_DUE = 0x04,  // a notes bookmark is due
};

struct QelBatchControl;

constexpr size_t QELPDF_PATH_SIZE = 4098;  // paths, terminator included

struct QelReportPdf {
  QelHpdfDocument document;
  HPDF_Page page = nullptr;
  QelBatchControl* log = nullptr;  // the owning report's
  HPDF_Outline titleBookmark = nullptr;
  HPDF_Image logo = nullptr;
  float logoWidth = 0;
  float logoHeight = 0;
  float topMargin = 0;
  float bottomMargin = 0;
  float leftMargin = 0;
  float rightMargin = 0;
  float rowHeight = 0;
  float bannerWidth = 0;
  float bannerX = 0;
  HPDF_Font boldFont = nullptr;
  HPDF_Font regularFont = nullptr;
  HPDF_Font fixedFont = nullptr;
  float columnUnit = 0;
  float firstRowY = 0;
  std::string logoPath;    // at most 4097 characters
  std::string outputPath;  // at most 4097 characters
  float widthFactor = 0;
  uint8_t flags = 0;
  int orientation = 0;  // 0 portrait, 1 landscape
  int pageSize = 0;     // libharu page-size index

  // Implementation state.
  bool defaultOutputPath = false;  // the name was made here: never overwrite a file
  // The first library error since the last clear: the handler resets the document's error so
  // that drawing goes on, which also makes HPDF_SaveToFile report success after a failure.
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS errorDetail = HPDF_OK;
  int systemError = 0;  // errno when that error was reported: the cause of a failed write
};

// At the first heading: borrow the master's state or create the document.
void QelReport_PDF_Init(QelReport& report);
// Title and notes of a heading (bookmarks due).
void QelReport_PDF_Heading(QelReport& report, const QelReportHeading& heading);
void QelReport_PDF_NewPage(QelReport& report);
void QelReport_PDF_Row(QelReport& report, char* const* values, uint32_t count);
void QelReport_PDF_Marker(QelReport& report, const char* text);
void QelReport_PDF_Footer(QelReport& report);
// Deflates the content stream of a page that gets no more drawing (see QelReportPdfFinish.cpp).
void QelReport_PDF_FinishPage(HPDF_Page page);
void QelReport_PDF_QR(QelReport& report, const char* text, float y, float x, float side);
// Saves the document to its file, or streams it in CGI mode; releases it.
void QelReport_PDF_Term(QelReport& report);
