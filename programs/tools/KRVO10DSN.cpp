// Keeps the data-set names the server records for one volume: lists them, erases them all,
// or adds names read from standard input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "KRVO10Volume_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelOutput.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"
#include "QelUtilities.h"

namespace {

constexpr size_t kNameSize = 256;
constexpr size_t kVolumeIdSize = sizeof(KRVO10VolumeKey::volume);
constexpr size_t kEntrySize = 336;   // KRVO10DSNEntry: name at 8
constexpr size_t kRecordSize = 360;  // KRVO10DSNRecord: key at 0, name at 104

struct Options : QelServerOptions {
  const char* customer = "";
  const char* media = "";
  const char* volume = "";
  int erase = 0;
  int list = 0;
  int add = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('C', "Customer-ID", customer, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('M', "Media-ID", media, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('V', "Volume-ID", volume, QELBATCHARG_REQUIRED,
                     QELBATCH_LengthArg(kVolumeIdSize)),
        QelSwitchEntry('e', "Erase Volume", erase),
        QelSwitchEntry('l', "List Volume Data Sets", list),
        QelSwitchEntry('a', "Add Volume Data Sets", add),
        QelServerEntry(&serverText, &server),
    };
  }
};

int DoList(KRVO10API& session, const KRVO10VolumeKey& key) {
  QelBatchControl* ctl = session.batch;
  ctl->Print(QEL_NOTICE, 0, "Listing Volume Data Sets");
  QelTCPRequest request = KRVO10Request(KRVO10Fn::ListDSN, &key, sizeof key);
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
  QelTCPRequest request = KRVO10Request(KRVO10Fn::EraseDSN, &key, sizeof key);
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
    QelTCPRequest request = KRVO10Request(KRVO10Fn::AddDSN, record, sizeof record);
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
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10DSN",
                      "this program will add a list of new Datasets to the Vellamorn Server");
  if (!options.erase && !options.list && !options.add) {
    frame.ctl->Print(QEL_ERROR, 0, "No operations selected");
    frame.Exit(1);
  }

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramDSN);
  // The run ends without the closing lines from here on.
  KRVO10VolumeBody body;
  const int rc =
      KRVO10VolumeHelper_GetVolume(&api, options.customer, options.media, options.volume, &body);
  if (rc != 0) frame.Quit(1);
  const KRVO10VolumeKey key =
      KRVO10VolumeKey::Make(options.customer, options.media, options.volume);
  if (options.list && DoList(api, key) != 0) frame.Quit(1);
  if (options.erase && DoErase(api, key) != 0) frame.Quit(1);
  const int result = options.add ? DoAdd(api, key) : 0;
  frame.CloseAll();  // the session's statistics before standard output is flushed
  QelOutput_Flush(stdout, kQelStandardOutput);
  return frame.End(result);
}
