/*
 * Builds a fixed 52-byte request, sends it through the API session and turns the reply into log
 * lines. The reply is usable only if the return code is 0 and at least 124 bytes arrived; then
 * that much is copied into a record whose accessors pick the values out by offset. Every failure
 * takes the same path: one error line, and the code goes back to the caller.
 */
#include "KRVO10CertificateHelper.h"

#include <cstdint>
#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {

// Request data: customer, media, repository and description, NUL-padded.
struct CertificateRequest : krvo::Record<52> {
  // The fields lie back to back: three of 4 bytes at 0, 4 and 8, then 40 bytes from 12, which
  // fills the 52 exactly.
  void set(std::string_view customer, std::string_view media, std::string_view repository,
           std::string_view description) {
    SetText<0, 4>(customer);
    SetText<4, 4>(media);
    SetText<8, 4>(repository);
    SetText<12, 40>(description);
  }
};

// The reply fields this client reads.
struct CertificateReply : krvo::Record<124> {
  uint32_t items() const { return U32<100>(); }
  uint32_t surplus() const { return U32<104>(); }
  uint32_t deficit() const { return U32<108>(); }
  uint32_t signature1() const { return U32<116>(); }
  uint32_t signature2() const { return U32<120>(); }
};

}  // namespace

int KRVO10CertificateHelper_Add(KRVO10API* api, std::string_view customer, std::string_view media,
                                std::string_view repository, std::string_view description) {
  CertificateRequest data{};
  data.set(customer, media, repository, description);
  QelTCPRequest request = KRVO10Request(KRVO10Fn::AddCertificate, data.bytes, sizeof data.bytes);
  QelTCPReply reply = api->Send(request);
  int rc = reply.returnCode;
  // Must come before the copy, which reads 124 bytes from the reply whatever its length. The last
  // field starts at 120 and is 4 bytes long, so this check covers all of them. A longer reply is
  // accepted and the rest ignored.
  if (rc == 0 && reply.dataLength < sizeof(CertificateReply)) rc = kKRVO10InvalidReplyLength;
  if (rc != 0) {
    KRVO10Log(api->batch, QEL_ERROR, "Creation of Certificate Failed: %s", KRVO10StrError(rc));
    return rc;
  }
  CertificateReply certificate;
  std::memcpy(certificate.bytes, reply.data(), sizeof certificate.bytes);
  KRVO10Log(api->batch, QEL_INFO, "New Certificate Generate. Signature(%#lx-%#lx)",
            static_cast<unsigned long>(certificate.signature1()),
            static_cast<unsigned long>(certificate.signature2()));
  KRVO10Log(api->batch, QEL_INFO, "\t   Item Count: %s",
            QelInt2String(certificate.items()).c_str());
  KRVO10Log(api->batch, QEL_INFO, "\tSurplus Count: %s",
            QelInt2String(certificate.surplus()).c_str());
  KRVO10Log(api->batch, QEL_INFO, "\tDeficit Count: %s",
            QelInt2String(certificate.deficit()).c_str());
  return 0;
}
