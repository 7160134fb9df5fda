// Creates a disaster-recovery strategy for one customer, or appends to an existing one, with
// one item per volume that an import definition delivers; optionally with an attachment.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10DRStrategyRecord.h"
#include "KRVO10Error.h"
#include "KRVO10File_Helper.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"
#include "KRVO10Request.h"
#include "KRVO10Session.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRange.h"
#include "QelDateRoutines.h"
#include "QelFile.h"
#include "QelImport.h"
#include "QelImportBind.h"
#include "QelReport.h"
#include "QelSafeText.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"

namespace {

struct Options : QelServerOptions {
  const char* definition = "default.vmidef";
  const char* attachment = "";
  int listFunctions = 0;
  const char* idFile = "";
  int append = 0;
  int test = 0;
  int dump = 0;
  // The option table holds this to -65535..65535, so its absolute value fits the 16 bits stored in
  // the strategy record; -600 and 600 give the same latency.
  int32_t latency = 600;
  const char* customer = "";
  const char* expiry = "";
  const char* repository = "";
  const char* description = "";

  std::vector<QelBatchArg> Table() {
    return {
        QelServerEntry(&serverText, &server),
        QelFileEntry('d', "DR Definition File", definition, QELBATCHARG_PATH),
        QelFileEntry('A', "DR Attachment File", attachment, QELBATCHARG_PATH),
        QelSwitchEntry('l', "Print valid import definition functions", listFunctions),
        QelFileEntry('f', "DR Strategy ID file", idFile, QELBATCHARG_NEWFILE),
        QelSwitchEntry('a', "Append to existing DR Strategy", append),
        QelSwitchEntry('t', "Test Mode", test),
        QelSwitchEntry('M', "Dump Mode", dump),
        QelNumberEntry('L', "Latency", latency, -65535, 65535),
        QelTextEntry('C', "Customer ID", customer, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('E', "Expiry", expiry),
        QelTextEntry('R', "Repository for delivery", repository, QELBATCHARG_ID4),
        QelTextEntry('D', "Description", description),
    };
  }
};

// Used to show strategy identifiers, which this program formats as points in time.
constexpr const char* kTimeFormat = "%A, %B %d, %Y - %H:%M:%S";

// One queued volume: media and volume identifier.
struct QueuedVolume {
  // Both fields are plain fixed-width bytes: a value that fills its field has no terminator, so
  // readers must bound the length by 4 or 10.
  char media[4];
  char volume[10];
};
static_assert(sizeof(QueuedVolume) == 14);

// Items added and items in error.
struct Counters {
  uint32_t added = 0;
  uint32_t errors = 0;
};

// The state shared by the steps of a run: ProcExit fills the queue during the import, and
// CreateDRStrategy then reads it and updates the counters and the strategy identifier. The options
// are held by reference and must outlive this object.
struct KRVO10DRContext {
  KRVO10DRContext(const Options& given, QelBatchControl* ctl) : options(given), batch(ctl) {}

  const Options& options;
  QelBatchControl* batch;
  QelPackedDate expiryDate = QEL_DATE_MADE;  // permanent
  std::vector<QueuedVolume> queue;
  Counters counters;
  // Without option a it stays 0 until the server has accepted the new strategy and returned its
  // identifier.
  uint32_t strategyId = 0;  // with option a, the strategy appended to
};

// The two counts are separate, not a total and its part: 7 items accepted and 2 refused print as
// 000007 and 000002. The result is 1 when there were no errors; the handler in main that calls
// this ignores it.
int PrintStats(const Counters& counters, QelBatchControl* batch) {
  batch->Print(QEL_INFO, 0, "Import Complete: Results as follows");
  batch->Print(QEL_INFO, 0, "Total Volumes Processed: %.6u", counters.added);
  batch->Print(QEL_INFO, 0, "Total Volumes in Error:  %.6u", counters.errors);
  return counters.errors == 0 ? 1 : 0;
}

// Called by the import for a delivered record. It only queues the volume, because items need a
// strategy identifier and that is settled after the import has run.
int ProcExit(QelImport& engine, KRVO10DRContext& run) {
  QueuedVolume entry{};
  // One byte longer than the entry's fields to leave room for a terminator, which is not copied
  // into the entry.
  char media[5], volume[11];
  engine.Get("MEDIA", media, sizeof media);
  engine.Get("VOLUME", volume, sizeof volume);
  std::memcpy(entry.media, media, 4);
  std::memcpy(entry.volume, volume, 10);
  run.batch->Print(QEL_NOTICE, 0, "Queuing Volume: %.*s.%.*s", 4, media, 10, volume);
  run.queue.push_back(entry);
  return 1;
}

// Settles the strategy identifier first, by checking the existing strategy or creating a new one,
// then sends one item per queued volume and finally asks for the strategy's status. A nonzero
// result means there was no strategy to add to. Refused items show only in run.counters, and a
// failed status request only in the log.
int CreateDRStrategy(KRVO10API& api, KRVO10DRContext& run, const uint8_t* fileKey) {
  QelBatchControl* ctl = run.batch;
  const Options& options = run.options;
  KRVO10DRStrategyKey key{};
  // Appending sends no strategy record, so description, repository, expiry, latency and file key
  // have no effect in this mode. The strategy is looked up first so that no items are sent for one
  // that does not exist.
  if (options.append) {
    key.setCustomer(options.customer);
    key.setStrategyId(run.strategyId);
    const int code = KRVO10API::FreeReply(
        api.Send(KRVO10Request(KRVO10Fn::GetDRStrategy, key.bytes, sizeof key.bytes)));
    if (code == kKRVO10UnknownDRStrategy) {
      ctl->Print(QEL_ERROR, 0, "DR Strategy to append to not found (DRStrategy-ID %u): %s",
                 run.strategyId, KRVO10StrError(static_cast<unsigned>(code)));
      return code;
    }
    if (code != 0) {  // the strategy may well exist: the request itself failed
      ctl->Print(QEL_ERROR, 0, "Failed to get DR Strategy Status: %s",
                 KRVO10StrError(static_cast<unsigned>(code)));
      return code;
    }
  } else {
    KRVO10DRStrategyRecord record{};
    record.setCustomer(options.customer);
    record.setDescription(options.description);
    record.setRepository(options.repository);
    record.setExpiryDate(run.expiryDate);
    // The latency counts as its absolute value.
    record.setLatency(static_cast<uint16_t>(std::abs(options.latency)));
    record.setFileKey(fileKey);
    QelTCPReply reply =
        api.Send(KRVO10Request(KRVO10Fn::PutDRStrategy, record.bytes, sizeof record.bytes));
    // Taken out before FreeReply gives the reply up.
    const uint32_t id = reply.resultIdentifier;
    const int code = KRVO10API::FreeReply(reply);
    if (code != 0) {
      ctl->Print(QEL_ERROR, 0, "DR Strategy Creation Failed: %s",
                 KRVO10StrError(static_cast<unsigned>(code)));
      return code;
    }
    // Kept in the context because the items below, the status request and the identifier file
    // written by main all use it.
    run.strategyId = id;
    ctl->Print(QEL_NOTICE, 0, "DR Strategy Created OK (time=%s)",
               QelTimeAsString(run.strategyId, kTimeFormat).c_str());
  }

  QelReport report;
  QelReport_Init(&report, ctl);
  report.AddColumn(5, "Index", QELCOLUMN_RIGHT);
  report.AddColumn(4, "M-ID", 0);
  report.AddColumn(10, "Volume-ID", 0);
  report.AddColumn(60, "Message", 0);
  // The date is the strategy identifier shown as a time, so an appending run prints that of the
  // strategy it appends to, not of the current run.
  report.PrintHeading({}, "DR Strategy Item Report", "Customer-ID(%s) Date(%s)", options.customer,
                      QelTimeAsString(run.strategyId, kTimeFormat).c_str());
  uint32_t index = 0;
  // A refused item does not stop the loop; the remaining volumes are still sent. With an empty
  // queue the strategy stays without new items and the report has no rows.
  for (const QueuedVolume& entry : run.queue) {
    KRVO10DRStrategyItem item{};
    item.setCustomer(options.customer);
    item.setStrategyId(run.strategyId);
    item.setMedia(std::string_view(entry.media, 4));
    item.setVolume(std::string_view(entry.volume, 10));
    const int code = KRVO10API::FreeReply(
        api.Send(KRVO10Request(KRVO10Fn::PutDRStrategyItem, item.bytes, sizeof item.bytes)));
    // The length stops at the first NUL or at the field's width, so a volume of 6 characters
    // prints as 6 and one of 10 prints in full without a terminator.
    const int mediaLength = static_cast<int>(strnlen(entry.media, 4));
    const int volumeLength = static_cast<int>(strnlen(entry.volume, 10));
    if (code == 0) {
      ctl->Print(QEL_NOTICE, 0, "Item %.*s.%.*s added OK", mediaLength, entry.media, volumeLength,
                 entry.volume);
      ++run.counters.added;
    } else {
      ctl->Print(QEL_ERROR, 0, "Failed to add item %.*s.%.*s: %s", mediaLength, entry.media,
                 volumeLength, entry.volume, KRVO10StrError(static_cast<unsigned>(code)));
      ++run.counters.errors;
    }
    // The index counts accepted and refused items alike, starting at 1; the Message column tells
    // them apart.
    report.Print("%u|%.*s|%.*s|%s", ++index, mediaLength, entry.media, volumeLength, entry.volume,
                 KRVO10StrError(static_cast<unsigned>(code)));
  }
  report.PrintFooter();
  report.Term();

  // Needed after a creation, where the key is still empty; when appending, it sets the same values
  // again.
  key.setCustomer(options.customer);
  key.setStrategyId(run.strategyId);
  QelTCPReply reply = api.Send(KRVO10Request(KRVO10Fn::GetDRStrategy, key.bytes, sizeof key.bytes));
  // The length test makes sure that the four bytes of the error count are there before they are
  // read.
  if (reply.returnCode == 0 && reply.dataLength >= kKRVO10DRStrategyGetErrors + 4) {
    ctl->Print(QEL_INFO, 0, "DR Strategy Status: %u items, %u errors",
               krvo::GetLE32(reply.data() + kKRVO10DRStrategyGetItems),
               krvo::GetLE32(reply.data() + kKRVO10DRStrategyGetErrors));
  } else {
    // A reply with return code 0 that is too short for the counts has no error of its own, so it
    // is reported as an invalid length.
    const unsigned rc =
        reply.returnCode != 0 ? reply.returnCode : unsigned{kKRVO10InvalidArgumentLength};
    ctl->Print(QEL_ERROR, 0, "Failed to get DR Strategy Status: %s", KRVO10StrError(rc));
  }
  // Freed only now, since the counts above are read straight from the reply's data.
  KRVO10API::FreeReply(reply);
  return 0;
}

// The strategy identifier on the first line of the file (at most 31 characters).
bool ReadStrategyId(QelFile& file, uint32_t* id) {
  QelTextInput input(file.batch, file.stream, 31, nullptr);
  if (!input.Next()) return false;
  const char* line = input.line();
  // strtoul sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(line, &end, 10);
  // Refuses a line without a leading number and a value beyond 32 bits: 4294967295 is accepted,
  // 4294967296 is not. Text after the digits is ignored, and on failure the caller's identifier is
  // left alone.
  if (end == line || errno != 0 || value > UINT32_MAX) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10DRStrategy",
                      "this program will create a Vellamorn Disaster Recovery Strategy");
  QelBatchControl* ctl = frame.ctl;

  // An attachment is tied to a strategy through the file key in its creation record, and append
  // mode sends no such record.
  if (options.append && *options.attachment) {
    ctl->Print(QEL_ERROR, 0, "You can not upload an attachement in append mode");
    frame.Exit(1);
  }

  KRVO10DRContext run{options, ctl};

  // Without the option the context keeps its permanent expiry date.
  if (*options.expiry) {
    QelPackedDate expiry = 0;
    if (!QelParseDate(options.expiry, &expiry)) {
      ctl->Print(QEL_ERROR, 0, "Failed to interpret expiry date: %s",
                 QelLogSafe(options.expiry).c_str());
      frame.Exit(1);
    }
    run.expiryDate = expiry;
    ctl->Print(QEL_NOTICE, 0, "Expiry Date interpreted as: %s",
               QelDateAsString(expiry, "%A, %B %d, %Y").c_str());
  }
  QelFile idFile;
  QELFILE_Init(idFile, ctl);
  // The same file serves both modes: a creating run leaves its identifier there, and an appending
  // run reads it back as the strategy to extend.
  if (options.append) {
    if (idFile.fopen(options.idFile, "r", "Append File") == nullptr) frame.Exit(1);
    if (!ReadStrategyId(idFile, &run.strategyId)) {
      ctl->Print(QEL_ERROR, 0, "Failed to read a DRStrategy-ID from %s",
                 QelLogSafe(options.idFile).c_str());
      frame.Exit(1);
    }
    (void)idFile.fclose();  // input: a failed close loses nothing
    ctl->Print(QEL_WARNING, 0, "Will append to DRStrategy-ID: %s",
               QelTimeAsString(run.strategyId, kTimeFormat).c_str());
  } else if (*options.idFile) {
    // Opened now, so that a file that cannot be written fails the start; written under a
    // temporary name that replaces it once this run has its own identifier, so an earlier
    // identifier stays, and a run that ends before leaves no file.
    if (idFile.fopen(options.idFile, "w", "Append File") == nullptr) frame.Exit(1);
  }

  QelImport import;
  QelImport_Init(import, ctl);
  frame.Close(import);
  import.recordCallback = QelImportBind(run, ProcExit);
  // Listing needs only the initialised import, so the run ends before a definition is loaded or a
  // session started.
  if (options.listFunctions) {
    import.List();
    frame.Exit(0);
  }
  import.Add("MEDIA");
  import.Add("VOLUME");
  // Adds USER1 to USER9 beside MEDIA and VOLUME, before the definition is loaded. ProcExit reads
  // only MEDIA and VOLUME.
  for (int n = 1; n <= 9; ++n) import.Add(("USER" + std::to_string(n)).c_str());
  if (!import.LoadDef(options.definition)) frame.Exit(1);
  // Dump mode also ends before the session starts, so nothing is sent to the server.
  if (options.dump) frame.Exit(import.Dump() ? 0 : 1);

  KRVO10FileHelper helper;
  KRVO10FileHelper_Init(helper, ctl);
  frame.Close(helper);
  // Compressed before the session starts, so an attachment that cannot be prepared ends the run
  // without contacting the server.
  if (*options.attachment && !helper.Compress(options.attachment)) frame.Exit(1);

  KRVO10API& api = KRVO10Session_Start(frame, options.server, kKRVO10ProgramDRStrategy);

  uint8_t fileKey[12] = {};
  // Without an attachment the result is 0, which passes the check below as a successful upload
  // would.
  const int uploaded = *options.attachment ? helper.Upload(&api, options.customer, "",
                                                           options.attachment, nullptr, 2)
                                           : 0;
  helper.Term();
  if (uploaded != 0) frame.Exit(1);
  if (*options.attachment) {
    // Packs the three 32-bit words in little-endian order at offsets 0, 4 and 8, which fills the
    // 12 bytes.
    for (int word = 0; word < 3; ++word) krvo::PutLE32(fileKey + 4 * word, helper.FileKey(word));
  }

  // However the run ends from here on, its results come before the session's statistics, and the
  // import ends before them too.
  frame.AtEnd([&run, &import, ctl] {
    // Only the queue is emptied; the counters survive for the statistics. The handler refers to
    // run and import themselves, so both must still exist when the frame runs it.
    run.queue.clear();
    PrintStats(run.counters, ctl);
    import.Term();
  });
  // Fills the queue through ProcExit. The strategy is created from whatever was queued even if the
  // import did not complete; importDone only affects the exit code.
  const bool importDone = import.Run();
  const int createResult = CreateDRStrategy(api, run, fileKey);

  // Only a strategy this run created replaces the identifier: a failed creation leaves the
  // earlier identifier for the runs that append to it.
  if (createResult != 0) idFile.Discard();
  // Relies on the stream being null when no identifier file was given, after Discard, and after
  // the append branch has closed its input; in those cases nothing is written.
  if (idFile.stream != nullptr) {
    std::fprintf(idFile.stream, "%u", run.strategyId);
    // Buffered output may reach the disk only at the close, so this is where a failed write shows
    // and the run must report it.
    if (idFile.fclose() != 0) {
      ctl->Print(QEL_ERROR, 0, "Failed to write the DRStrategy-ID to %s",
                 QelLogSafe(options.idFile).c_str());
      frame.Exit(1);
    }
  }

  const bool clean = run.counters.errors == 0;
  const bool importClean = importDone && import.recordsInError == 0;
  // 0 needs a completed import without bad records, no refused item, and a strategy found or
  // created; one refused volume among many is enough for 1.
  frame.Exit(importClean && clean && createResult == 0 ? 0 : 1);
}
