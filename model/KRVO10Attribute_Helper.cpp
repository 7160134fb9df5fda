#include "KRVO10Attribute_Helper.h"

#include <cstring>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10ModelCommon.h"
#include "KRVO10Request.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelUtilities.h"

namespace {}  // namespace

std::string KRVO10Attribute_Helper_SafeTruncate(std::string_view value, size_t width) {
  std::string copy(krvo::FieldOf(value, kKRVO10AttributeValueWidth));
  if (width > 3 && width < copy.size()) {
    // The dots start where a character starts: a character cut by them would leave a broken
    // byte before them, so it gives way to a third or fourth dot.
    for (size_t at = QelTextCutLength(copy, width - 2); at < width; ++at) copy[at] = '.';
  }
  return copy;
}

int KRVO10Attribute_Helper_Update(KRVO10API* api, std::string_view customerId,
                                  std::string_view mediaId, std::string_view volumeId,
                                  uint32_t type, const KRVO10AttributeBody& body) {
  // Key (18), 2 bytes of padding, the type, the body.
  uint8_t data[332];
  std::memset(data, 0, sizeof data);
  KRVO10VolumeKey key;
  std::memset(&key, 0, sizeof key);
  key.Set(customerId, mediaId, volumeId);
  std::memcpy(data, &key, sizeof key);
  krvo::PutLE32(data + 20, type);
  std::memcpy(data + 24, body.bytes, sizeof body.bytes);

  QelTCPRequest request = KRVO10Request(KRVO10Fn::PutAttribute, data, sizeof data);
  QelTCPReply reply = api->Send(request);
  const int rc = reply.returnCode;
  if (rc != 0) {
    KRVO10Log(api->batch, QEL_WARNING, "Update of Volume(%s) Description failed: %s (feedback=%u)",
              KRVO10VolumeHelper_FormatKeyAsString(key).c_str(), KRVO10StrError(rc),
              unsigned{reply.feedback});
  }
  return rc;
}
