// A finished PDF page gives up its memory: libharu keeps every page's content stream in
// memory, uncompressed, until the document is saved, about 45 KB a page of rows. The stream
// of a page that gets no more drawing is deflated at once and kept in that form; the stream
// dictionary then names the filter itself when it is written.
#include <hpdf_pages.h>  // the page's content stream and its dictionary
#include <zlib.h>

#include <vector>

#include "QelReportPdf.h"

namespace {

HPDF_STATUS NameFlateFilter(HPDF_Dict, HPDF_Stream out) {
  return HPDF_Stream_WriteStr(out, "/Filter /FlateDecode\012");
}

}  // namespace

void QelReport_PDF_FinishPage(HPDF_Page page) {
  if (page == nullptr) {
    return;
  }
  auto* attr = static_cast<HPDF_PageAttr>(page->attr);
  HPDF_Dict contents = attr->contents;
  HPDF_Stream stream = attr->stream;
  // Only a page whose drawing is closed: libharu appends to an open text or path at save.
  if (contents == nullptr || stream == nullptr || stream->type != HPDF_STREAM_MEMORY ||
      contents->filter != HPDF_STREAM_FILTER_FLATE_DECODE ||
      attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION || stream->size == 0) {
    return;
  }
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
    return;
  }
  std::vector<Bytef> out(deflateBound(&z, stream->size));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const HPDF_UINT chunks = HPDF_MemStream_GetBufCount(stream);
  bool done = true;
  for (HPDF_UINT i = 0; i < chunks && done; ++i) {
    HPDF_UINT length = 0;
    z.next_in = HPDF_MemStream_GetBufPtr(stream, i, &length);
    z.avail_in = length;
    done = deflate(&z, i + 1 == chunks ? Z_FINISH : Z_NO_FLUSH) ==
           (i + 1 == chunks ? Z_STREAM_END : Z_OK);
  }
  const size_t size = z.total_out;
  deflateEnd(&z);
  if (!done) {
    return;  // left as it is: compressed at save
  }
  HPDF_MemStream_FreeData(stream);
  if (HPDF_Stream_Write(stream, out.data(), static_cast<HPDF_UINT>(size)) != HPDF_OK) {
    return;
  }
  contents->filter = HPDF_STREAM_FILTER_NONE;
  contents->write_fn = NameFlateFilter;
}
