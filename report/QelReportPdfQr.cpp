// QR code of a PDF page (qrcodegen), drawn as filled modules in a white square.
#include <qrcodegen/qrcodegen.hpp>

#include "QelReportPdf.h"
#include "QelReportRender.h"

void QelReport_PDF_QR(QelReport& report, const char* text, float y, float x, float side) {
  HPDF_Page page = report.pdf->page;
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_SetRGBFill(page, 1, 1, 1);
  HPDF_Page_Rectangle(page, x, y, side, side);
  HPDF_Page_Fill(page);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  try {
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeText(text, qrcodegen::QrCode::Ecc::MEDIUM);
    const int size = code.getSize();
    const float module = (side - 10) / static_cast<float>(size);
    // Light modules keep the white of the square; the dark ones are filled in one path.
    bool any = false;
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) {
        if (code.getModule(column, row)) {
          HPDF_Page_Rectangle(page, x + 5 + static_cast<float>(column) * module,
                              y + 5 + static_cast<float>(size - 1 - row) * module, module, module);
          any = true;
        }
      }
    }
    if (any) {
      HPDF_Page_Fill(page);
    }
  } catch (const std::exception&) {
    // Text too long for a QR code: only the white square.
  }
}
