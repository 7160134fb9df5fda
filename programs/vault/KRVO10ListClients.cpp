// Lists the client registrations the server has collected: program, machine, last user, last
// use, address and connection count.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Bytes.h"
#include "KRVO10CachedList.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelTCPClient.h"

namespace {

struct Options : QelServerOptions {
  // The parsed form of rangeText; PrintClients tests the last use of each client against it.
  QelDateRange range;
  const char* rangeText = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelDateRangeEntry('R', "Date Range", rangeText, range),
        QelServerEntry(&serverText, &server),
    };
  }
};

// KRVO10ClientRecord: one registration of List-Client (184 bytes).
struct KRVO10ClientRecord {
  // Must equal the record size in the reply, because main checks the reply against it before a
  // field is read.
  static constexpr uint32_t kSize = 184;
  // Points into the reply and owns nothing, so a record is valid only until the reply is freed.
  const uint8_t* bytes;
  uint32_t programId() const { return krvo::GetLE32(bytes); }
  const uint8_t* machineId() const { return bytes + 4; }
  // A fixed field of 16 bytes, returned as a view into the reply and not as a null-terminated
  // string.
  std::string_view lastUser() const { return krvo::FixedView(bytes + 20, 16); }
  uint32_t lastUse() const { return krvo::GetLE32(bytes + 36); }
  // Copied byte for byte instead of through GetLE32, so the stored order survives on a host of
  // either byte order; memcpy also needs no alignment.
  uint32_t address() const {  // network byte order, as stored
    uint32_t value;
    std::memcpy(&value, bytes + 44, sizeof value);
    return value;
  }
  uint32_t connections() const { return krvo::GetLE32(bytes + 84); }
};

// Sorts and prints the records of a reply that has already been checked. The range is applied
// while printing, so the sort covers records that are later left out.
void PrintClients(QelBatchControl* ctl, const QelTCPReply& reply, const QelDateRange& range) {
  std::vector<KRVO10ClientRecord> records;
  for (uint32_t i = 0; i < reply.RecordCount(); ++i) records.push_back({reply.Record(i)});
  // Groups by program number, then puts the lowest connection count first. Records equal in both
  // may come in either order, as std::sort is not stable.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    if (a.programId() != b.programId()) return a.programId() < b.programId();
    return a.connections() < b.connections();
  });

  QelReport report;
  QelReport_Init(&report, ctl);
  report.lineWidth = 1;
  report.AddColumn(6, "Seq.", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Product", 0);
  report.AddColumn(25, "MACID", 0);
  report.AddColumn(5, "Count", QELCOLUMN_RIGHT);
  report.AddColumn(20, "Last User", 0);
  report.AddColumn(10, "Last Date", 0);
  report.AddColumn(64, "IP", 0);
  report.PrintHeadingEmptyNotes({}, "Client Usage");
  uint32_t sequence = 0;
  for (const KRVO10ClientRecord& client : records) {
    // Skipped before the sequence number goes up, so the printed rows are numbered without gaps:
    // if the second of three clients is out of range, the others are 1 and 2.
    if (!range.TestTime(client.lastUse())) continue;
    const std::string_view user = client.lastUser();
    // A blank after the last user: a record without one keeps the columns after it in place.
    report.Print("%u|%s|%s|%u|%.*s |%s|%s", ++sequence,
                 KRVO10StrProgram(client.programId()).c_str(),
                 QELTCP_FormatMAC(client.machineId()).c_str(), client.connections(),
                 static_cast<int>(user.size()), user.data(),
                 QelTimeAsString(client.lastUse(), "%Y-%m-%d").c_str(),
                 QELTCP_GetHost(client.address(), 2).c_str());
  }
  report.PrintFooter();
  // This report is local and not registered with the frame, so it is ended here.
  report.Term();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10ListClients",
                      "this program will list all Vellamorn Software that has connected to the "
                      "Vellamorn Server");
  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramListClients);

  // The request carries no data: the date range is not sent but applied to the reply.
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListClient, nullptr, 0);
  QelTCPReply reply = api.Send(request);
  // A reply whose records are cut fails like a refused one: a part is not the list.
  const int rc = KRVO10ListReply_Check(reply, KRVO10ClientRecord::kSize);
  // A failure prints no report at all. It is recorded on the batch control, which is how the run
  // learns of it although Exit is given 0.
  if (rc != 0) {
    frame.ctl->Print(QEL_ERROR, 0, "Client List Failed: %s", KRVO10StrError(rc));
    frame.ctl->RecordFailure(QELBATCH_LIST_FAILED);
  } else {
    PrintClients(frame.ctl, reply, options.range);
  }
  // Comes after PrintClients, whose records point into the reply, and is reached on failure as
  // well.
  KRVO10API::FreeReply(reply);
  frame.Exit(0);
}
