// Scan files and the barcode parser: the lines of a scan file (directives, comments,
// "customer,media,barcode" forms, substitutions) loaded with the server's Split-BarCode
// answered by a local stub on the other end of the session's socket. The first byte chooses
// the no-parse and unqualified modes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "KRVO10API.h"
#include "KRVO10ScanFile_Helper.h"
#include "StandinFrame.h"

namespace {

bool ReadExactly(int fd, uint8_t* buffer, size_t n) {
  while (n > 0) {
    const ssize_t got = read(fd, buffer, n);
    if (got <= 0) return false;
    buffer += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Answers Split-BarCode with the barcode's first 10 characters under the request's customer
// and media (C1 and M1 when it names none), and every other request with "unknown volume".
void ServeSplitBarcode(int fd) {
  uint8_t head[standin::kRequestHeaderSize];
  while (ReadExactly(fd, head, sizeof head)) {
    const standin::RequestHeader header = standin::DecodeRequestHeader(head);
    if (standin::CheckRequestLengths(header) != 0) return;
    standin::Bytes wire(header.totalLength - standin::kRequestHeaderSize);
    if (!wire.empty() && !ReadExactly(fd, wire.data(), wire.size())) return;
    standin::Bytes data;
    standin::Reply reply;
    reply.code = standin::DecodeRequestData(header, wire.data(), nullptr, data);
    if (reply.code == 0 && header.function == 34 && data.size() == 28) {
      reply.data.assign(72, 0);
      std::memcpy(reply.data.data(), data[20] ? &data[20] : reinterpret_cast<const uint8_t*>("C1"),
                  data[20] ? 4 : 2);
      std::memcpy(reply.data.data() + 4,
                  data[24] ? &data[24] : reinterpret_cast<const uint8_t*>("M1"), data[24] ? 4 : 2);
      std::memcpy(reply.data.data() + 8, data.data(), 10);
    } else if (reply.code == 0) {
      reply.code = standin::kUnknownVolume;
    }
    const standin::Bytes out = standin::EncodeReply(reply, 3, nullptr);
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"KRVOSCANFILENOPARSE", "KRVOCANFILEUNQUALIFIED", "KRVOUNQUALIFIEDVOLUME",
                           "KRVOVARFILE", "KRVOAPILOGDIR", "REQUEST_URI"})
    unsetenv(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 32 * 1024) return 0;
  const std::string path = fuzz::WriteScratch(
      "scan.txt", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  std::thread stub(ServeSplitBarcode, ends[1]);
  {
    KRVO10API api;
    KRVO10API_Init(&api);
    api.batch = &fuzz::QuietBatch();
    api.transport.socket = ends[0];
    KRVO10ScanFile scan;
    KRVO10ScanFile_Init(&scan);
    scan.flags = data[0] & (KRVO10SCANFILE_NOPARSE | KRVO10SCANFILE_UNQUALIFIED);
    (void)scan.Load(&api, path.c_str(), nullptr);  // only a crash counts here
    scan.Lookup("C1", "M1", "V001", 1);
    scan.Term();
    api.transport.Close();  // ends the stub's loop
  }
  stub.join();
  close(ends[1]);
  return 0;
}
