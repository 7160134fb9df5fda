// Keeps the data-set names the server records for one volume: lists them, erases them all,
// or adds names read from standard input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatch.h"
#include "QelOutput.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"
#include "QelVersion.h"

namespace {

QelBatchControl oQelBatchControl;
QelServerArgs server;
const char* customerValue = "";
const char* mediaValue = "";
const char* volumeValue = "";
const char* serverValue = "";
int eraseOption = 0;
int listOption = 0;
int addOption = 0;
constexpr uint16_t kProgramId = 29;

enum : uint8_t { kListDSN = 75, kEraseDSN = 76, kAddDSN = 77 };
constexpr size_t kNameSize = 256;
constexpr size_t kVolumeIdSize = sizeof(KRVO10VolumeKey::volume);
constexpr size_t kEntrySize = 336;   // KRVO10DSNEntry: name at 8
constexpr size_t kRecordSize = 360;  // KRVO10DSNRecord: key at 0, name at 104

QelBatchArg argumentTable[] = {
    {'C', "Customer-ID", &customerValue, QELBATCHARG_REQUIRED | QELBATCHARG_ID4, {}, nullptr},
    {'M', "Media-ID", &mediaValue, QELBATCHARG_REQUIRED | QELBATCHARG_ID4, {}, nullptr},
    {'V', "Volume-ID", &volumeValue, QELBATCHARG_REQUIRED, QELBATCH_LengthArg(kVolumeIdSize),
     nullptr},
    {'e', "Erase Volume", nullptr, 0, {}, &eraseOption},
    {'l', "List Volume Data Sets", nullptr, 0, {}, &listOption},
    {'a', "Add Volume Data Sets", nullptr, 0, {}, &addOption},
    {'S', "Server", &serverValue, QELBATCHARG_SERVER, {}, &server},
    {0, nullptr, nullptr, 0, {}, nullptr},
};

int DoList(KRVO10API& session, const KRVO10VolumeKey& key) {
  QelBatchControl* ctl = session.batch;
  ctl->Print(QEL_NOTICE, 0, "Listing Volume Data Sets");
  QelTCPRequest request = KRVO10Request(kListDSN, &key, sizeof key);
  QelTCPReply reply = session.Send(request);
  ctl->Print(QEL_NOTICE, 0, "List Status: %s", KRVO10StrError(reply.returnCode));
  if (reply.returnCode == 0) {
    // Only entries wholly inside the reply data are read.
    const uint32_t entries =
        static_cast<uint32_t>(std::min<uint64_t>(reply.count, reply.dataLength / kEntrySize));
    for (uint32_t i = 0; i < entries; ++i) {
      const char* name = reinterpret_cast<const char*>(reply.data() + i * kEntrySize + 8);
      std::printf("%.*s\n", static_cast<int>(kNameSize), name);
    }
  }
  if (KRVO10API::FreeReply(reply) != 0) return 1;
  return 0;
}

int DoErase(KRVO10API& session, const KRVO10VolumeKey& key) {
  QelBatchControl* ctl = session.batch;
  ctl->Print(QEL_NOTICE, 0, "Erasing Volume Data Sets");
  QelTCPRequest request = KRVO10Request(kEraseDSN, &key, sizeof key);
  const int rc = KRVO10API::FreeReply(session.Send(request));
  ctl->Print(QEL_NOTICE, 0, "Erase Status: %s", KRVO10StrError(rc));
  return rc != 0 ? 1 : 0;
}

int DoAdd(KRVO10API& session, const KRVO10VolumeKey& key) {
  QelBatchControl* ctl = session.batch;
  ctl->Print(QEL_NOTICE, 0, "Adding Volume Data Sets");
  bool sent = false, skipped = false;
  QelTextInput input(ctl, stdin, kNameSize - 1, nullptr);
  input.WarnLongLines(false);
  while (input.Next()) {
    input.StripNonPrintable();
    if (input.Blank()) continue;  // no name to add
    const char* name = input.line();
    if (input.cut()) {
      // Sending a cut name would record a name nobody gave.
      ctl->Print(QEL_ERROR, 0, "Data set name longer than %u characters not added: %s...",
                 static_cast<unsigned>(kNameSize - 1), name);
      skipped = true;
      continue;
    }
    uint8_t record[kRecordSize] = {};
    std::memcpy(record, &key, sizeof key);
    KRVO10PutText(record + 104, kNameSize, name);
    QelTCPRequest request = KRVO10Request(kAddDSN, record, sizeof record);
    const int rc = KRVO10API::FreeReply(session.Send(request));
    ctl->Print(QEL_NOTICE, 0, "Add Status: %s", KRVO10StrError(rc));
    sent = true;
    // Every refused name counts, not only the last: the run ends with 1 (ExitCode).
    if (rc != 0) ctl->RecordFailure(QELBATCH_UPDATE_REFUSED);
  }
  // An empty input, or a name that could not be sent, is a failure too.
  if (!input.failed() && !sent && !skipped) {
    ctl->Print(QEL_ERROR, 0, "No Data Set names to add were read from standard input");
  }
  return input.failed() || !sent || skipped ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QelBatchControl* ctl = &oQelBatchControl;
  QelServerArgs_Init(&server, "batch", "", "127.0.0.1", "5000");
  QelBatch_Begin(ctl, argc, argv, argumentTable, "KRVO10DSN",
                 "this program will add a list of new Datasets to the Vellamorn Server");
  if (ctl->argumentErrors != 0) ctl->Exit(1);
  if (!eraseOption && !listOption && !addOption) {
    ctl->Print(QEL_ERROR, 0, "No operations selected");
    ctl->Exit(1);
  }

  KRVO10API api;
  if (KRVO10Session_Open(&api, ctl, server, kProgramId) != 0) ctl->Exit(1);
  KRVO10VolumeBody body;
  if (KRVO10VolumeHelper_GetVolume(&api, customerValue, mediaValue, volumeValue, &body) != 0) {
    api.Term();
    std::exit(1);
  }
  const KRVO10VolumeKey key = KRVO10VolumeKey::Make(customerValue, mediaValue, volumeValue);
  int result = 1;
  if (listOption) {
    result = DoList(api, key);
    if (result == 1) {
      api.Term();
      std::exit(1);
    }
  }
  if (eraseOption) {
    result = DoErase(api, key);
    if (result == 1) {
      api.Term();
      std::exit(1);
    }
  }
  if (addOption) result = DoAdd(api, key);
  api.Term();
  QelOutput_Flush(stdout, kQelStandardOutput);
  std::exit(ctl->ExitCode(result));
}
