// PDF document of a report: set-up at the first heading, bookmarks due, save at Term.
#include "QelReportPdf.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelMap.h"
#include "QelOutput.h"
#include "QelOutputFile.h"
#include "QelReportRender.h"

namespace {

const QelMapString2Int kPageSizes[] = {
    {"letter", 0, 0}, {"legal", 1, 0}, {"A3", 2, 0},        {"A4", 3, 0},    {"A5", 4, 0},
    {"B4", 5, 0},     {"B5", 6, 0},    {"executive", 7, 0}, {nullptr, 0, 0},
};
const QelMapString2Int kOrientations[] = {{"portrait", 0, 0}, {"landscape", 1, 0}, {nullptr, 0, 0}};

constexpr size_t kPathMax = QELPDF_PATH_SIZE - 1;
constexpr size_t kNotesMax = 2047;

// libharu errors go to the message log; the document stays usable.
void ErrorHandler(HPDF_STATUS errorNumber, HPDF_STATUS detailNumber, void* userData) {
  const int systemError = errno;  // the library reports a failed write right after it
  auto* state = static_cast<QelReportPdf*>(userData);
  QelReport_LogError(state->log, "Error PDF Object: error_no=%04X, detail_no=%u",
                     static_cast<unsigned>(errorNumber), static_cast<unsigned>(detailNumber));
  if (state->error == HPDF_OK) {
    state->error = errorNumber;
    state->errorDetail = detailNumber;
    state->systemError = systemError;
  }
  if (state->document) {
    HPDF_ResetError(state->document.get());
  }
}

// A variable that is set selects from its table (not found: 0); unset leaves value as it is.
void ReadChoice(const char* variable, const QelMapString2Int* table, int& value) {
  if (const char* name = std::getenv(variable)) {
    int found[2] = {0, 0};
    QelMap_String2Int_Get(table, name, found, QELMAP_NOCASE);
    value = found[0];
  }
}

bool ReadDocument(QelReportPdf& state, std::vector<HPDF_BYTE>& bytes) {
  HPDF_Doc document = state.document.get();
  state.error = HPDF_OK;
  if (HPDF_SaveToStream(document) != HPDF_OK || state.error != HPDF_OK) {
    return false;
  }
  HPDF_ResetStream(document);
  bytes.resize(HPDF_GetStreamSize(document));
  size_t done = 0;
  while (done < bytes.size()) {
    HPDF_UINT32 chunk = static_cast<HPDF_UINT32>(bytes.size() - done);
    HPDF_STATUS status = HPDF_ReadFromStream(document, bytes.data() + done, &chunk);
    done += chunk;
    if (status == HPDF_STREAM_EOF || chunk == 0) {
      break;
    }
    if (status != HPDF_OK) {
      return false;
    }
  }
  bytes.resize(done);
  return true;
}

// A saved regular file ends with the document's end marker; a write lost when the library
// closed the file (a full disk) leaves it short.
bool CompleteFile(const std::string& written, const std::string& path, std::string& error) {
  struct stat info;
  if (stat(written.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return true;  // a device or a pipe: nothing to read back
  }
  FILE* file = std::fopen(written.c_str(), "rb");
  if (file == nullptr) {
    return true;  // not readable by this run: the save's own result stands
  }
  static constexpr char kEnd[] = "%%EOF";
  char tail[16] = {};
  bool complete = false;
  const long size = info.st_size < 16 ? static_cast<long>(info.st_size) : 16;
  if (std::fseek(file, -size, SEEK_END) == 0) {
    const size_t got = std::fread(tail, 1, static_cast<size_t>(size), file);
    complete = std::string_view(tail, got).find(kEnd) != std::string_view::npos;
  }
  std::fclose(file);
  if (!complete) {
    error = QelFormat("cannot write %s: the file is incomplete", path.c_str());
  }
  return complete;
}

}  // namespace

void QelReport_PDF_Init(QelReport& report) {
  if (report.master != &report) {
    report.pdf = report.master->pdf;
    report.flags |= QELREPORT_PDF_BORROWED;
  }
  QelReportPdf& state = *report.pdf;
  if (state.document) {
    return;  // the master's document
  }
  state.log = report.log;
  state.document.reset(HPDF_New(ErrorHandler, &state));
  if (!state.document) {
    QelReport_LogError(report.log, "PDF document not created");
    return;
  }
  HPDF_Doc document = state.document.get();
  HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
  if (const char* logo = std::getenv("KRVOPDFLOGOPATH")) {
    state.logoPath.assign(logo, strnlen(logo, kPathMax));
  }
  if (const char* path = std::getenv("KRVOPDFOUTPUTPATH")) {
    state.outputPath.assign(path, strnlen(path, kPathMax));
    state.defaultOutputPath = false;
  } else if (state.outputPath.empty()) {
    state.outputPath =
        QelFormat("Report-%s.pdf",
                  QelTimeAsString64(report.master->productionTime, "%Y-%m-%d-%H-%M-%S").c_str());
    state.defaultOutputPath = true;
  }
  ReadChoice("KRVOPDFORIENTATION", kOrientations, state.orientation);
  ReadChoice("KRVOPDFPAGESIZE", kPageSizes, state.pageSize);
  state.logoWidth = 158;
  state.logoHeight = 39;
  state.topMargin = 30;
  state.bottomMargin = 30;
  state.leftMargin = 10;
  state.rightMargin = 10;
  state.rowHeight = 12;
  state.widthFactor = 1;
  state.boldFont = HPDF_GetFont(document, "Helvetica-Bold", "WinAnsiEncoding");
  state.regularFont = HPDF_GetFont(document, "Helvetica", "WinAnsiEncoding");
  state.fixedFont = HPDF_GetFont(document, "Courier", "WinAnsiEncoding");
  if (report.flags & QELREPORT_CGI) {
    // Sent once per document: a sub-report's pages are part of its master's body.
    QelReport_CGI_Header(report, "Content-type: application/pdf");
    QelReport_CGI_Header(report, QelFormat("Content-disposition: attachment; filename=\"%s\"",
                                           state.outputPath.c_str())
                                     .c_str());
  }
}

void QelReport_PDF_Heading(QelReport& report, const QelReportHeading& heading) {
  if (!report.pdf->document) {
    return;
  }
  QelReportPdf& state = *report.pdf;
  const std::string& title = *heading.title;
  // A sub-report compares with its master's title, a master with its own previous one.
  if (report.master->title.empty() || report.master->title != title) {
    state.flags |= QELPDF_TITLE_MARK_DUE;
  }
  report.title = title;
  if (heading.hasNotes) {
    report.notes = heading.notes.substr(0, kNotesMax);
    report.hasNotes = true;
    state.flags |= QELPDF_NOTES_MARK_DUE;
  }
}

void QelReport_PDF_Term(QelReport& report) {
  QelReportPdf& state = *report.pdf;
  if (!state.document) {
    return;
  }
  if (report.pages == 0) {
    QelReport_PDF_NewPage(report);  // a document without a page is no PDF a reader accepts
  }
  QelReport_PDF_FinishPage(state.page);
  if (report.flags & QELREPORT_CGI) {
    std::vector<HPDF_BYTE> bytes;
    const bool made = ReadDocument(state, bytes);
    if (made && !bytes.empty()) {
      QelReport_CGI_Body(report, bytes.data(), bytes.size());
    } else {
      QelReport_LogError(report.log, "PDF document not streamed");
      QelOutput_RunFailed();
    }
  } else if (!state.outputPath.empty()) {
    // A default name is created new; a named path keeps what it held unless the save is whole.
    // Straight to the file: the document is never held a second time in memory.
    std::string error;
    QelOutputFile file;
    state.error = HPDF_OK;
    state.systemError = 0;
    bool saved =
        file.Open(state.outputPath, 0666,
                  QELOUTPUT_BY_NAME | (state.defaultOutputPath ? QELOUTPUT_NEW : 0), error);
    const std::string path = file.path();
    if (saved) {
      saved = HPDF_SaveToFile(state.document.get(), file.writeName().c_str()) == HPDF_OK &&
              state.error == HPDF_OK;
      if (!saved && state.error == HPDF_FILE_OPEN_ERROR) {  // the detail is the system's error
        error = QelFormat("cannot write %s: %s", path.c_str(),
                          std::strerror(static_cast<int>(state.errorDetail)));
      } else if (!saved && state.error == HPDF_FILE_IO_ERROR && state.systemError != 0) {
        error = QelFormat("cannot write %s: %s", path.c_str(), std::strerror(state.systemError));
      } else if (!saved) {
        error = QelFormat("cannot write %s: error_no=%04X", path.c_str(),
                          static_cast<unsigned>(state.error));
      }
      saved = saved && CompleteFile(file.writeName(), path, error) && file.Commit(error);
    }
    report.pdfSaveResult = saved ? 0 : -1;
    if (!saved) {
      file.Abandon();  // only what this save made; never what stood at the path
      QelReport_LogError(report.log, "PDF report not saved: %s", error.c_str());
      QelOutput_RunFailed();
    } else {
      state.outputPath = path;
      QelReport_LogWritten(report.log, path);
    }
  }
  state.document.reset();
  state.page = nullptr;
  state.titleBookmark = nullptr;
  state.logo = nullptr;
  state.boldFont = state.regularFont = state.fixedFont = nullptr;
}
