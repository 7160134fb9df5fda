// PDF pages: banner, caption band, footer, QR code, bookmarks; rows, markers, blank pages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelDateRoutines.h"
#include "QelFormat.h"
#include "QelReportPdf.h"
#include "QelReportRender.h"
#include "QelSafeText.h"
#include "QelUtilities.h"

namespace {

constexpr float kFontSize = 8;
// Room kept free at the right end of a column (at most a quarter of a narrow column), so that
// the next column's text stands apart from it.
constexpr float kColumnGap = 5;
// The smallest share of the full font size a value is drawn at.
constexpr float kSmallestScale = 0.1f;
constexpr float kTitleSize = 18;
constexpr float kQrSide = 80;

// Code points 0x80-0x9F of the fonts' WinAnsi encoding.
constexpr uint16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Text in the fonts' encoding (texts are UTF-8, stray bytes Latin-1); "?" for a character
// the fonts cannot show.
std::string WinAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // The call moves at past the character it read, which is why the loop has no step of its own.
    const uint32_t c = QelTextNextCodePoint(text, at);
    char shown = '?';
    // In these two ranges the WinAnsi byte equals the code point. Others are looked up: the euro
    // sign U+20AC is entry 0 and becomes byte 0x80. The zero entries match nothing, since c is at
    // least 0x80 when the table is searched.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      shown = static_cast<char>(c);
    } else {
      for (size_t i = 0; i < 32; ++i) {
        if (kWinAnsiHigh[i] == c) {
          shown = static_cast<char>(0x80 + i);
          break;
        }
      }
    }
    out += shown;
  }
  return out;
}

// Measures at the page's current font and size, so these must be set first. The text is converted
// as in DrawText, so the width is that of the bytes really drawn.
float TextWidth(HPDF_Page page, const char* text) {
  return HPDF_Page_TextWidth(page, WinAnsi(text).c_str());
}

// Position is the left end of the baseline. Each call opens its own text object, whose position
// starts at the origin, so the offset given to MoveTextPos acts as an absolute page position.
void DrawText(HPDF_Page page, float x, float y, const char* text) {
  HPDF_Page_BeginText(page);
  HPDF_Page_MoveTextPos(page, x, y);
  HPDF_Page_ShowText(page, WinAnsi(text).c_str());
  HPDF_Page_EndText(page);
}

// A bookmark; a title beyond ASCII is written in Unicode through the fonts' encoding.
HPDF_Outline CreateOutline(HPDF_Doc document, HPDF_Outline parent, const std::string& title) {
  const std::string text = WinAnsi(title);
  // The test looks at the converted text: characters the fonts cannot show are already "?" and
  // need no encoder.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return HPDF_CreateOutline(document, parent, text.c_str(),
                            ascii ? nullptr : HPDF_GetEncoder(document, "WinAnsiEncoding"));
}

void FillRect(HPDF_Page page, float x, float y, float width, float height) {
  HPDF_Page_Rectangle(page, x, y, width, height);
  HPDF_Page_Fill(page);
}

// Width shared by the caption band, the row shading and the columns: a page 600 wide with margins
// of 10 and a factor of 1 gives 580.
float TableWidth(const QelReportPdf& state, float pageWidth) {
  return (pageWidth - (state.leftMargin + state.rightMargin)) * state.widthFactor;
}

// True for a file that can be read and does not start as a JPEG image does (FF D8); a file
// that cannot be opened or read is left to the library, which reports it.
bool ReadableNonJpeg(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  unsigned char start[2] = {};
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  if (std::ferror(file.get())) return false;
  // A file with fewer than two bytes, an empty one included, counts as no JPEG.
  return got < sizeof start || start[0] != 0xFF || start[1] != 0xD8;
}

// Runs its work once per document: the flag is set whatever the outcome, so a bad logo is logged
// once and not again for each page. It must come before DrawBanner, which relies on the logo width
// settled here.
void LoadLogo(QelReportPdf& state) {
  if (state.flags & QELPDF_LOGO_DONE) {
    return;
  }
  if (!state.logoPath.empty()) {
    // The library refuses other bytes in silence and takes an empty or cut file as an image
    // without size, which viewers cannot draw.
    if (!ReadableNonJpeg(state.logoPath)) {
      state.logo = HPDF_LoadJpegImageFromFile(state.document.get(), state.logoPath.c_str());
      if (state.logo != nullptr &&
          (HPDF_Image_GetWidth(state.logo) == 0 || HPDF_Image_GetHeight(state.logo) == 0)) {
        QelReport_LogError(state.log, "PDF logo %s is not a JPEG image",
                           QelLogSafe(state.logoPath).c_str());
        state.logo = nullptr;
      }
    } else {
      QelReport_LogError(state.log, "PDF logo %s is not a JPEG image",
                         QelLogSafe(state.logoPath).c_str());
    }
  }
  // Zero width tells DrawBanner to start the banner at the left margin.
  if (state.logo == nullptr) {
    state.logoWidth = 0;
  }
  state.flags |= QELPDF_LOGO_DONE;
}

// Banner with title, notes and production time; returns the top of the caption band.
float DrawBanner(QelReport& report, QelReportPdf& state, float width, float height) {
  HPDF_Page page = state.page;
  if (state.logo != nullptr) {
    HPDF_Page_DrawImage(page, state.logo, state.leftMargin,
                        height - state.logoHeight - state.topMargin, state.logoWidth,
                        state.logoHeight);
  }
  // The banner fills what the logo leaves, less a gap of 20. On a page 600 wide with margins of 10
  // and a logo of 158, it starts at 188 and is 402 wide, ending at the right margin, 590. Without
  // a logo it starts at 10 and is 580 wide. Both values stay in the state because the blank page
  // of QelReport_PDF_Footer uses them again.
  state.bannerWidth = width - state.leftMargin - state.rightMargin - state.logoWidth;
  if (state.logoWidth != 0) {
    state.bannerX = state.leftMargin + state.logoWidth + 20;
    state.bannerWidth -= 20;
  } else {
    state.bannerX = state.leftMargin;
  }
  // PDF coordinates grow upwards from the bottom edge, so everything placed from the top is
  // subtracted from the height.
  const float top = height - state.topMargin;
  HPDF_Page_SetRGBFill(page, 0.039f, 0.254f, 0.412f);
  FillRect(page, state.bannerX, top - 30, state.bannerWidth, 30);
  if (!report.title.empty()) {
    HPDF_Page_SetFontAndSize(page, state.boldFont, kTitleSize);
    HPDF_Page_SetRGBFill(page, 1, 1, 1);
    DrawText(page, state.bannerX + 10, top - 20, report.title.c_str());
  }
  HPDF_Page_SetFontAndSize(page, state.regularFont, kFontSize);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  // Notes take a line of 15 and push the rest down: the caption band starts at top - 75 with notes
  // and at top - 60 without, so a page with notes may hold fewer rows.
  float y = top - 45;
  if (report.hasNotes) {
    DrawText(page, state.bannerX, y, report.notes.c_str());
    y -= 15;
  }
  DrawText(
      page, state.bannerX, y,
      QelFormat("Production Time: %s",
                QelTimeAsString64(report.master->productionTime, QELREPORT_TIME_FORMAT).c_str())
          .c_str());
  return y - 15;
}

// Footer line, report-id box and page number.
void DrawFooter(QelReport& report, QelReportPdf& state, float width) {
  HPDF_Page page = state.page;
  const float bottom = state.bottomMargin;
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
  HPDF_Page_MoveTo(page, state.leftMargin, bottom);
  HPDF_Page_LineTo(page, width - state.rightMargin, bottom);
  HPDF_Page_Stroke(page);
  // With a bottom margin this small there is no room for text below the line, so the id and the
  // page number are left out.
  if (bottom <= 20) {
    return;
  }
  // A sub-report counts its own pages, while the printed number is the master's running count: one
  // that begins on the document's fourth page shows its id there, together with "Page 4".
  if (report.pages == 1 && report.reportId != 0) {
    std::string id = QelFormat("Report-ID %3.3u", report.reportId);
    HPDF_Page_SetFontAndSize(page, state.fixedFont, kFontSize);
    // The box is sized from the text, so the fixed font has to be set before measuring.
    float textWidth = TextWidth(page, id.c_str());
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    FillRect(page, 10, bottom - 14, textWidth + 10, 14);
    HPDF_Page_SetRGBFill(page, 1, 1, 1);
    DrawText(page, 15, bottom - 9, id.c_str());
    HPDF_Page_SetFontAndSize(page, state.regularFont, kFontSize);
  }
  std::string number = QelFormat("Page %u", report.master->pages);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  DrawText(page, width - state.rightMargin - TextWidth(page, number.c_str()), bottom - 10,
           number.c_str());
}

// The width a column leaves for its text.
float TextRoom(const QelReportColumn& column) {
  // A column 40 wide gives up 5 and leaves 35; one 12 wide gives up a quarter, 3, and leaves 9.
  return column.pdfWidth - std::min(kColumnGap, column.pdfWidth / 4);
}

// The bracketed tags of a tag column's value, trimmed, empty ones left out.
std::vector<std::string> Tags(std::string_view text) {
  std::vector<std::string> tags;
  std::string segment;
  // Either bracket ends the current segment, so text outside brackets becomes a tag too: "[a] b
  // [c]" gives a, b and c.
  auto flush = [&]() {
    std::string tag = QelStrTrim(segment);
    segment.clear();
    if (!tag.empty()) tags.push_back(std::move(tag));
  };
  for (char c : text) {
    if (c == '[' || c == ']') {
      flush();
    } else {
      segment += c;
    }
  }
  // Takes in text after the last bracket, or the whole value when it has none.
  flush();
  return tags;
}

// Width of the tag boxes at the page's current font size; padding and gaps scale with it.
float TagsWidth(HPDF_Page page, const std::vector<std::string>& tags, float scale) {
  float width = 0;
  // Each tag adds 8 of padding and 2 of gap, and the gap after the last one is taken off again.
  // Texts of 20 and 30 at scale 1 give 30 + 40 - 2 = 68. DrawTags must use the same amounts, or
  // the fitted size would be wrong.
  for (const std::string& tag : tags) width += TextWidth(page, tag.c_str()) + 10 * scale;
  return tags.empty() ? 0 : width - 2 * scale;
}

// The share of the full font size at which a text fits the room of its column: a value is never
// cut and never runs into the next column; one that is too wide is drawn smaller instead.
// Leaves the page at the column's font in that size.
float FitCell(const QelReportColumn& column, HPDF_Page page, const std::string& text,
              HPDF_Font font) {
  // The full size is set first because the width is measured against it.
  HPDF_Page_SetFontAndSize(page, font, kFontSize);
  const float width = (column.flags & QELCOLUMN_TAGS) ? TagsWidth(page, Tags(text), 1)
                                                      : TextWidth(page, text.c_str());
  const float room = TextRoom(column);
  // A text 100 wide in a room of 35 gets scale 0.35, a size of 2.8. Width grows in proportion to
  // size, so one measurement is enough. The lower limit of 0.1 keeps the size from going below
  // 0.8, and the max with zero rules out a negative scale.
  float scale = width > room ? std::max(room, 0.0f) / width : 1;
  scale = std::max(scale, kSmallestScale);
  if (scale < 1) HPDF_Page_SetFontAndSize(page, font, kFontSize * scale);
  return scale;
}

// Besides drawing the captions, this sets the place and width of each column, which
// QelReport_PDF_Row reads. It therefore needs columnUnit beforehand and must run before the page's
// first row.
void DrawCaptions(QelReport& report, QelReportPdf& state, float captionTop) {
  HPDF_Page page = state.page;
  // Columns start 5 inside the band, and the free gap at the right end of the last one makes up
  // for it, so text in a column at least 20 wide still ends within the band.
  float x = state.leftMargin + 5;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    QelReportColumn& column = report.columns[i];
    column.pdfX = x;
    column.pdfWidth = static_cast<float>(column.width) * state.columnUnit;
    // A hidden column does not advance x, so the next visible one takes its place without a hole.
    if (column.flags & QELCOLUMN_HIDDEN) {
      continue;
    }
    FitCell(column, page, column.caption, state.regularFont);
    float captionX = x;
    if (column.flags & QELCOLUMN_RIGHT) {
      // Measured after FitCell, which may have reduced the font size.
      captionX = x + TextRoom(column) - TextWidth(page, column.caption);
    }
    DrawText(page, captionX, captionTop - 8, column.caption);
    x += column.pdfWidth;
  }
  // FitCell may have left the page at a smaller size.
  HPDF_Page_SetFontAndSize(page, state.regularFont, kFontSize);
}

// Runs for each new page but acts just when a heading has set a flag, so a bookmark points to the
// first page begun after its heading. The flags are cleared even if the library returns no
// outline, so a failed bookmark is not tried again.
void AddBookmarks(QelReport& report, QelReportPdf& state) {
  HPDF_Doc document = state.document.get();
  if (state.flags & QELPDF_TITLE_MARK_DUE) {
    HPDF_Outline outline = CreateOutline(document, nullptr, report.title);
    if (outline != nullptr) {
      HPDF_Outline_SetDestination(outline, HPDF_Page_CreateDestination(state.page));
      state.titleBookmark = outline;
    }
    state.flags &= ~QELPDF_TITLE_MARK_DUE;
  }
  if (state.flags & QELPDF_NOTES_MARK_DUE) {
    // The title comes first so that the notes are nested under the new title. Without any title
    // bookmark the parent is null and the notes go to the top level.
    HPDF_Outline outline = CreateOutline(document, state.titleBookmark, report.notes);
    if (outline != nullptr) {
      HPDF_Outline_SetDestination(outline, HPDF_Page_CreateDestination(state.page));
    }
    state.flags &= ~QELPDF_NOTES_MARK_DUE;
  }
}

// The bottom edge of row k (1-based) of the page.
float RowY(const QelReportPdf& state, uint32_t k) {
  // With firstRowY at 676 and rows of 12, row 1 is at 676 and row 3 at 652.
  return state.firstRowY - static_cast<float>(k - 1) * state.rowHeight;
}

// k of the current row; sets the row on page.
uint32_t RowIndex(QelReport& report) {
  // Keeps the remainder below from dividing by zero when the page has no room for a row.
  if (report.rowsPerPage == 0) {
    report.rowsPerPage = 1;
  }
  // The current row must already be counted. With 40 rows a page, count 1 gives k = 1; count 40
  // leaves remainder 0 and gives k = 40, and the 0 stored in rowOnPage makes the next row open a
  // new page; count 41 gives k = 1 again.
  uint32_t remainder = report.rowsSincePageBreak % report.rowsPerPage;
  report.rowOnPage = remainder;
  return remainder != 0 ? remainder : report.rowsPerPage;
}

// The tags as boxes at the page's current font size; scale is that size's share of the full
// size, for the padding and the gaps.
void DrawTags(HPDF_Page page, const QelReportPdf& state, const QelReportColumn& column, float y,
              std::string_view text, float scale) {
  float x = column.pdfX;
  for (const std::string& tag : Tags(text)) {
    float boxWidth = TextWidth(page, tag.c_str()) + 8 * scale;
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    // The box goes in before its text, since later drawing covers earlier. It stays 1 short of the
    // row's upper and lower edge, so boxes in adjacent rows do not touch.
    FillRect(page, x, y + 1, boxWidth, state.rowHeight - 2);
    HPDF_Page_SetRGBFill(page, 1, 1, 1);
    DrawText(page, x + 4 * scale, y + 3, tag.c_str());
    x += boxWidth + 2 * scale;
  }
  // Back to black: the cells after this one draw their text without setting a colour.
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  HPDF_Page_SetLineWidth(page, 2);
}

}  // namespace

// Starts a page and draws all of it except the rows, then leaves the geometry the rows need:
// columnUnit, the column places, firstRowY and rowsPerPage. Rows, markers and the blank page all
// come through here.
void QelReport_PDF_NewPage(QelReport& report) {
  QelReportPdf& state = *report.pdf;
  if (!state.document) {
    return;
  }
  LoadLogo(state);
  // The counts go up before drawing because the footer and the QR code print them. The master
  // counts the pages of the whole document; a sub-report also keeps its own count.
  report.master->pages++;
  if (report.master != &report) {
    report.pages++;
  }
  // The previous page gets no more drawing from here on. For the first page this is null, which
  // the call accepts.
  QelReport_PDF_FinishPage(state.page);
  state.page = HPDF_AddPage(state.document.get());
  if (state.page == nullptr) {
    return;
  }
  HPDF_Page page = state.page;
  // The size must be set before width and height are read, as it changes both.
  HPDF_Page_SetSize(page, static_cast<HPDF_PageSizes>(state.pageSize),
                    static_cast<HPDF_PageDirection>(state.orientation));
  const float width = HPDF_Page_GetWidth(page);
  const float height = HPDF_Page_GetHeight(page);
  const float tableWidth = TableWidth(state, width);
  const float rowHeight = state.rowHeight;

  const float captionTop = DrawBanner(report, state, width, height);
  HPDF_Page_SetRGBFill(page, 0.8f, 0.8f, 0.8f);
  FillRect(page, state.leftMargin, captionTop - rowHeight, tableWidth, rowHeight);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);

  uint32_t visibleWidth = 0;
  for (uint32_t i = 0; i < report.columnCount; ++i) {
    if ((report.columns[i].flags & QELCOLUMN_HIDDEN) == 0) {
      visibleWidth += report.columns[i].width;
    }
  }
  // Column widths are shares of the table: visible widths 10, 20 and 30 on a table of 600 give a
  // unit of 10 and columns of 100, 200 and 300. Hidden columns do not count, so the visible ones
  // fill the table; with no visible width the division is avoided.
  state.columnUnit = visibleWidth != 0 ? tableWidth / static_cast<float>(visibleWidth) : tableWidth;

  DrawFooter(report, state, width);
  // The code holds page number, title and time separated by semicolons, so page 3 of "Sales"
  // starts with "3;Sales;". The number is the master's count, as in the footer.
  QelReport_PDF_QR(report,
                   QelFormat("%u;%s;%s", report.master->pages, QelStrUtf8(report.title).c_str(),
                             QelTimeAsString64(report.master->productionTime, nullptr).c_str())
                       .c_str(),
                   height - 90, width - 90 - state.rightMargin, kQrSide);
  // The captions draw without setting a colour of their own.
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  DrawCaptions(report, state, captionTop);

  // One row height is the caption band, the other the first row, whose bottom edge this is: a
  // caption top of 700 gives 676.
  state.firstRowY = captionTop - 2 * rowHeight;
  // From 676 down to a margin of 30, rows of 12 give 53.8, so 53; the last one has its bottom edge
  // at 676 - 52 * 12 = 52. A page too short gives 0, which the row code raises to 1.
  float rows = std::floor((state.firstRowY - state.bottomMargin) / rowHeight);
  report.rowsPerPage = rows > 0 ? static_cast<uint32_t>(rows) : 0;
  AddBookmarks(report, state);
}

// Draws one record at the place RowIndex works out. The caller must have counted the row in
// rowsSincePageBreak already, and count must not exceed the report's columns.
void QelReport_PDF_Row(QelReport& report, char* const* values, uint32_t count) {
  QelReportPdf& state = *report.pdf;
  if (!state.document) {
    return;
  }
  // Zero means that the last page is full or none was begun. The page has to be opened before y
  // and the column places are read, because NewPage sets them.
  if (report.rowOnPage == 0) {
    QelReport_PDF_NewPage(report);
  }
  HPDF_Page page = state.page;
  if (page == nullptr) {
    return;
  }
  const uint32_t k = RowIndex(report);
  const float y = RowY(state, k);
  const float width = HPDF_Page_GetWidth(page);
  // Even rows get a light background, drawn first so that the text lies over it; the fill then
  // returns to black for the cells.
  if (k % 2 == 0) {
    HPDF_Page_SetRGBFill(page, 0.98f, 0.98f, 0.98f);
    FillRect(page, state.leftMargin, y, TableWidth(state, width), state.rowHeight);
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
  }
  char number[32];
  for (uint32_t i = 0; i < count; ++i) {
    const QelReportColumn& column = report.columns[i];
    if (column.flags & QELCOLUMN_HIDDEN) {
      continue;
    }
    // A value that is not numeric goes straight into std::string, so it must not be null in a
    // visible column.
    const std::string shown =
        (column.flags & QELCOLUMN_NUMERIC)
            ? std::string(QelReport_FormatIntR(values[i], column, number, sizeof number))
            : std::string(values[i]);
    const bool fixed = (column.flags & QELCOLUMN_FIXED) != 0;
    // The cell is fitted in the form that is shown, after number formatting, and in the font it is
    // drawn in, since both change its width.
    const float scale = FitCell(column, page, shown, fixed ? state.fixedFont : state.regularFont);
    if (column.flags & QELCOLUMN_TAGS) {
      DrawTags(page, state, column, y, shown, scale);
    } else {
      const char* text = shown.c_str();
      float x = column.pdfX;
      if (column.flags & QELCOLUMN_RIGHT) {
        // Text 20 wide in a column at 100 with a room of 35 starts at 115 and ends at 135, clear
        // of the gap.
        x = column.pdfX + TextRoom(column) - TextWidth(page, text);
      }
      DrawText(page, x, y + 3, text);
    }
  }
  // A marker that follows measures and draws in the font the page has at that moment, so the
  // reduced or fixed font of the last cell must not remain.
  HPDF_Page_SetFontAndSize(page, state.regularFont, kFontSize);
}

void QelReport_PDF_Marker(QelReport& report, const char* text) {
  QelReportPdf& state = *report.pdf;
  if (!state.document) {
    return;
  }
  if (report.rowsPerPage == 0) {
    report.rowsPerPage = 1;
  }
  // A marker takes up a row of its own, so unlike QelReport_PDF_Row it does the counting itself.
  report.rowsSincePageBreak++;
  // A marker is not put in the last row of a page. With 40 rows a page and 39 used, the count goes
  // to 40 and then 41, which skips that row, and RowIndex places the marker in row 1 of the new
  // page.
  if (report.rowOnPage == 0 || report.rowOnPage == report.rowsPerPage - 1) {
    report.rowsSincePageBreak++;
    QelReport_PDF_NewPage(report);
  }
  HPDF_Page page = state.page;
  if (page == nullptr) {
    return;
  }
  const uint32_t k = RowIndex(report);
  const float y = RowY(state, k);
  const float width = HPDF_Page_GetWidth(page);
  const float middle = y + state.rowHeight / 2;
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
  HPDF_Page_MoveTo(page, state.leftMargin, middle);
  HPDF_Page_LineTo(page, width - state.rightMargin, middle);
  HPDF_Page_Stroke(page);
  const float textWidth = TextWidth(page, text);
  const float x0 = TableWidth(state, width) / 2 - textWidth / 2;
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  // The black box covers the middle of the line and reaches 20 beyond the text on both sides; the
  // white text has to come after it.
  FillRect(page, x0 - 20, y, textWidth + 40, state.rowHeight);
  HPDF_Page_SetRGBFill(page, 1, 1, 1);
  DrawText(page, x0, y + 3, text);
  HPDF_Page_SetLineWidth(page, 2);
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
}

// Ends the report's current page. If rows were counted since the last break, the page break does
// the work; otherwise a page with a notice is added, provided the environment variable is set. A
// variable set to an empty text still adds the page.
void QelReport_PDF_Footer(QelReport& report) {
  QelReportPdf& state = *report.pdf;
  if (!state.document) {
    return;
  }
  if (report.rowsSincePageBreak != 0) {
    QelReport_PageBreak(report);
    return;
  }
  const char* text = std::getenv("KRVOPDFBLANKPAGETEXT");
  if (text == nullptr) {
    return;
  }
  // The notice page is a normal one with banner, captions and footer, and it counts in the page
  // numbers. It must be created before the band below is drawn, because DrawBanner sets the band's
  // place and width.
  QelReport_PDF_NewPage(report);
  HPDF_Page page = state.page;
  if (page == nullptr) {
    return;
  }
  const float y = (HPDF_Page_GetHeight(page) - state.topMargin) / 2;
  HPDF_Page_SetRGBFill(page, 0.8f, 0.8f, 0.8f);
  FillRect(page, state.bannerX, y, state.bannerWidth, 30);
  // Set before TextWidth is called, so that the text is centred by its width in the large font.
  HPDF_Page_SetFontAndSize(page, state.boldFont, kTitleSize);
  HPDF_Page_SetRGBFill(page, 1, 1, 1);
  DrawText(page, (state.bannerWidth - TextWidth(page, text)) / 2, y + 10, text);
  HPDF_Page_SetFontAndSize(page, state.regularFont, kFontSize);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  HPDF_Page_SetRGBStroke(page, 0, 0, 0);
}
