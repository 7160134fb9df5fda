// The lists a listing program reports from: its own list replies (events, usage, strategies,
// clients, outages), where a reply the server refused is the caller's to handle and a reply
// answered with code 0 whose records are not whole is a failed list of the run; and the
// repositories of a customer's media type, where a failed list fails the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "QelTCPWire.h"

struct QelBatchControl;
struct KRVO10RepositoryCache;

// KRVO10ListReply_Check of the reply. When the server answered 0 but the records are cut, also
// logs "<what> List Failed: Invalid reply length" (level 0) and records a failed list, so that
// the run ends with 1 instead of reporting the records that arrived as the whole list.
int KRVO10ListingReply_Check(QelBatchControl* batch, const QelTCPReply& reply,
                             uint32_t minimumRecordSize, const char* what);

// Loads the repositories of the customer's media type into the cache (its Get with
// repositoryId, whose result is not used). false when the server's list failed: the cache has
// logged it, and a failed list is recorded, since the pair's rows are missing from the report.
bool KRVO10ListingRepositories_Load(KRVO10RepositoryCache& cache, std::string_view customerId,
                                    std::string_view mediaId,
                                    std::optional<std::string_view> repositoryId);
