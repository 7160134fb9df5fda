// The list replies that a listing program asks for itself (events, usage, strategies, clients,
// outages): a reply the server refused is the caller's to handle, as before; a reply answered
// with code 0 whose records are not whole is a failed list of the run.
#pragma once

#include <cstdint>

#include "QelTCPWire.h"

struct QelBatchControl;

// KRVO10ListReply_Check of the reply. When the server answered 0 but the records are cut, also
// logs "<what> List Failed: Invalid reply length" (level 0) and records a failed list, so that
// the run ends with 1 instead of reporting the records that arrived as the whole list.
int KRVO10ListingReply_Check(QelBatchControl* batch, const QelTCPReply& reply,
                             uint32_t minimumRecordSize, const char* what);
