// Turns NetBackup image listings (standard input) into backup-catalog entries: one per image,
// one per fragment of an image on a volume, or one per file of an image (option F). They go to
// the server, or into the local catalog database when option h names its home directory.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KRVO10API.h"
#include "KRVO10Barcode_Helper.h"
#include "KRVO10Bytes.h"
#include "KRVO10CatalogDB.h"
#include "KRVO10CatalogRecords.h"
#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10NetBackupRecord.h"
#include "KRVO10Program.h"
#include "KRVO10ScanFile_Helper.h"
#include "QelBatchArgsTyped.h"
#include "QelBatchFrame.h"
#include "QelDateRoutines.h"
#include "QelReport.h"
#include "QelServerArgs.h"
#include "QelTextInput.h"

namespace {

// An empty home selects the server as destination, any other value the local database. The
// directory switch has an effect only together with file level data.
struct Options : QelServerOptions {
  const char* customer = "";
  const char* media = "";
  const char* home = "";
  int fileLevel = 0;
  int includeDirectories = 0;

  std::vector<QelBatchArg> Table() {
    return {
        QelTextEntry('C', "Default Customer-ID", customer, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelTextEntry('M', "Default Media-ID", media, QELBATCHARG_REQUIRED | QELBATCHARG_ID4),
        QelFileEntry('h', "Database Home Directory", home, QELBATCHARG_DIRECTORY),
        QelSwitchEntry('F', "Process File Level Data", fileLevel),
        QelSwitchEntry('d', "Include directories", includeDirectories),
        QelServerEntry(&serverText, &server),
        QelConfigEntry(&configFile),
    };
  }
};

// Must equal the width of the client fields in the transfer records: names are copied and compared
// between them and the work record as whole fields.
constexpr uint32_t kClientWidth = 256;

using Images = KRVO10CatalogPending<KRVO10CatalogStoredImage>;
using Extents = KRVO10CatalogPending<KRVO10CatalogStoredExtent>;
using Files = KRVO10CatalogPending<KRVO10CatalogStoredFile>;

// The run's work record with the destinations of its entries: the session, barcode helper,
// report and processed-volume set (server mode) or the environment (database mode).
struct KRVO10CatalogWork {
  QelBatchFrame* frame = nullptr;
  QelBatchControl* batch = nullptr;
  KRVO10API* api = nullptr;
  KRVO10BarcodeHelper* barcode = nullptr;
  QelReport* report = nullptr;
  KRVO10ScanFile* scanFile = nullptr;
  DB_ENV* environment = nullptr;
  QelDBEntry* table = nullptr;

  // Grows only after a list has been committed, so entries still waiting in a list are not
  // counted.
  unsigned long long stored = 0;  // entries in the store

  char defaultCustomer[5] = {};
  char defaultMedia[5] = {};
  // The time, client and clientId describe the current image. Fragment and file entries take them
  // from here, so an image or header has to be handled before its entries.
  int64_t backupTime = 0;  // of the last image or header
  char client[kClientWidth] = {};
  uint32_t clientId = 0;
  // Set while imageLine holds an image line that has not been written yet.
  bool imagePending = false;
  std::string imageLine;
  Images images;
  Extents extents;
  Files files;

  // For database mode only; without an environment the handles are empty.
  DB* Db(uint32_t index) const { return table[index].db; }
};

// A store that failed ends the run with the store closed (the frame closes it).
[[noreturn]] void StoreFailed(KRVO10CatalogWork& work, int rc) {
  work.batch->Print(QEL_ERROR, 0, "Catalog store failed: %s (%llu entries stored)", db_strerror(rc),
                    work.stored);
  (void)QelDB_Fatal(work.environment);  // the operator's part, when there is one
  // Entries still pending are given up; the lists loaded earlier stay in the store.
  work.frame->Exit(1);
}

// Loads a pending list; the run ends when the load fails.
template <typename Pending, typename Load>
void Store(KRVO10CatalogWork& work, Pending& pending, Load load) {
  // Read before the load, which sets the count back to 0.
  const uint32_t count = pending.count;
  const int rc = load(work.environment, pending);
  if (rc != 0) StoreFailed(work, rc);
  work.stored += count;
}

// Ends the run when nothing more can be stored (dictionary lookups then yield 0 unnoticed).
void CheckStore(KRVO10CatalogWork& work) {
  // With the server as destination there is no store to check.
  if (work.environment == nullptr) return;
  const int rc = QelDB_Fatal(work.environment);
  if (rc != 0) StoreFailed(work, rc);
}

// One image to its destination; the result is the client's dictionary number (0 to the
// server).
uint32_t WriteImage(KRVO10CatalogWork& work, const KRVO10CatalogImage& image, bool fileMode) {
  if (work.environment != nullptr) {
    // A full list is loaded before the slot is taken, so the 1025th image first stores 1024 and
    // then goes into slot 0.
    if (work.images.count >= Images::kSlots) Store(work, work.images, BulkLoadImage);
    KRVO10CatalogStoredImage& slot = work.images.slots[work.images.count++];
    LibKRVO10Catalog_ImageLarge2DB(work.environment, work.Db(kKRVO10Dictionary),
                                   work.Db(kKRVO10DictionaryData), image, &slot);
    // Handed back so that the image's fragments or files can reuse the number without another
    // lookup.
    return slot.key.client;
  }
  const int rc = KRVO10Catalog_Put(work.api, KRVO10Fn::PutCatalog, &image, sizeof image);
  const int clientLength = static_cast<int>(strnlen(image.client, kClientWidth));
  // Blanks stand for the columns an image has no value for: file mode fills 5 columns, image mode
  // 7, as set up in DefineReport.
  const char* format = fileMode ? "%.*s_%lld| |%lld| |%s" : "%.*s_%lld| | | |%lld| |%s";
  work.report->Print(format, clientLength, image.client, static_cast<long long>(image.backupTime),
                     static_cast<long long>(image.size), KRVO10StrError(static_cast<unsigned>(rc)));
  return 0;
}

// A new image (not the last one again) is announced and written.
void NewImage(KRVO10CatalogWork& work, const KRVO10CatalogImage& image, bool fileMode) {
  // Compares with the last image only, so an image that comes back after a different one is
  // written again.
  if (image.backupTime == work.backupTime &&
      std::memcmp(image.client, work.client, sizeof work.client) == 0)
    return;
  work.backupTime = image.backupTime;
  std::memcpy(work.client, image.client, sizeof work.client);
  const std::string when = QelTimeAsString64(image.backupTime, "%Y-%m-%d-%H:%M:%S");
  work.batch->Print(QEL_NOTICE, 0, "New Backup: %.*s_%s",
                    static_cast<int>(strnlen(image.client, kClientWidth)), image.client,
                    when.c_str());
  work.clientId = WriteImage(work, image, fileMode);
}

void ProcessImage(KRVO10CatalogWork& work, char* line) {
  NewImage(work, KRVO10NetBackup_ImageLine(line, work.defaultCustomer), false);
}

// A pending slot for an extent or file: the list is loaded when full; the slot takes the
// current client's number.
template <typename Pending, typename Record, typename Convert, typename Load>
void Pend(KRVO10CatalogWork& work, Pending& pending, Record record, Convert convert, Load load) {
  if (pending.count >= Pending::kSlots) Store(work, pending, load);
  // The record is a copy, so the caller keeps its name. With the client cleared, the converter
  // skips that lookup, and the number found for the image is set below.
  std::memset(record.client, 0, sizeof record.client);
  auto& slot = pending.slots[pending.count++];
  convert(work.environment, work.Db(kKRVO10Dictionary), work.Db(kKRVO10DictionaryData), record,
          &slot);
  slot.key.client = work.clientId;
}

// Adds one fragment, first writing the image line held back for it. A line the parser turns down
// changes nothing, so an image with no accepted fragment never reaches the catalog.
void ProcessFragment(KRVO10CatalogWork& work, char* line) {
  KRVO10CatalogExtent extent;
  char volume[11];
  if (!KRVO10NetBackup_FragmentLine(line, work.defaultCustomer, work.defaultMedia, extent, volume))
    return;
  if (work.imagePending) {
    work.imagePending = false;
    ProcessImage(work, work.imageLine.data());
  }
  // Has to follow ProcessImage, which may just have replaced the current image.
  extent.backupTime = work.backupTime;
  std::memcpy(extent.client, work.client, sizeof extent.client);
  if (work.environment != nullptr) {
    Pend(work, work.extents, extent, LibKRVO10Catalog_ExtentLarge2DB, BulkLoadExtent);
    return;
  }
  KRVO10BarcodeResult result{};
  // A recognised barcode replaces customer, media and volume together, as the key spans the three
  // adjacent fields. Otherwise the values from the fragment line stay.
  if (work.barcode->ParseBarcode(volume, &result, work.defaultCustomer, work.defaultMedia) == 0 &&
      result.flags < kKRVO10BarcodeNoVolume)
    std::memcpy(extent.customer, &result.key, sizeof result.key);
  const int rc = KRVO10Catalog_Put(work.api, KRVO10Fn::PutCatalogExtent, &extent, sizeof extent);
  // The Image column stays blank, so fragments read as rows below their image.
  work.report->Print(" |%u|%u|%.*s.%.*s|%lld|%u|%s", extent.copy, extent.fragment, 4, extent.media,
                     10, extent.volume, static_cast<long long>(extent.size), extent.index,
                     KRVO10StrError(static_cast<unsigned>(rc)));
  // Read back from the record, so the set receives the volume key that was sent, including one
  // taken from the barcode. It is added whatever the server returned.
  KRVO10VolumeKey key;
  std::memcpy(&key, extent.customer, sizeof key);
  work.scanFile->Add2(key, 1);
}

void ProcessFileHeader(KRVO10CatalogWork& work, char* line) {
  NewImage(work, KRVO10NetBackup_FileHeaderLine(line, work.defaultCustomer), true);
}

// Lines the parser turns down give no entry. The customer is always the default one, while time
// and client come from the last header.
void ProcessFile(KRVO10CatalogWork& work, char* line, bool withDirectories) {
  KRVO10CatalogFile file;
  if (!KRVO10NetBackup_FileLine(line, withDirectories, file)) return;
  krvo::FixedCopy(file.customer, sizeof file.customer, work.defaultCustomer);
  file.backupTime = work.backupTime;
  std::memcpy(file.client, work.client, sizeof file.client);
  if (work.environment != nullptr) {
    Pend(work, work.files, file, LibKRVO10Catalog_FileLarge2DB, BulkLoadFiles);
    return;
  }
  const int rc = KRVO10Catalog_Put(work.api, KRVO10Fn::PutCatalogFile, &file, sizeof file);
  work.report->Print(
      "%.*s_%lld|%u |%lld |%.*s|%s", static_cast<int>(strnlen(file.client, kClientWidth)),
      file.client, static_cast<long long>(file.backupTime), file.sequence,
      static_cast<long long>(file.size), static_cast<int>(strnlen(file.path, sizeof file.path)),
      file.path, KRVO10StrError(static_cast<unsigned>(rc)));
}

void DefineReport(QelReport& report, QelBatchControl* ctl, bool fileMode) {
  QelReport_Init(&report, ctl);
  report.lineWidth = 1;
  constexpr uint32_t kNumber = QELCOLUMN_RIGHT | QELCOLUMN_NUMERIC;
  report.AddColumn(64, "Image", 0);
  if (fileMode) {
    report.AddColumn(8, "Seq.", kNumber);
    report.AddColumn(20, "Size", kNumber);
    report.AddColumn(256, "File", 0);
  } else {
    report.AddColumn(6, "Copy", kNumber);
    report.AddColumn(6, "Seq.", kNumber);
    // Fits media, a dot and volume: 4 + 1 + 10 = 15 characters.
    report.AddColumn(15, "Volume", 0);
    report.AddColumn(20, "Size", kNumber);
    report.AddColumn(6, "Index", kNumber);
  }
  report.AddColumn(64, "Notes", 0);
  if (fileMode)
    report.PrintHeading({}, "NetBackup File Import", nullptr);
  else
    report.PrintHeadingEmptyNotes({}, "NetBackup Image Import");
}

void ReadInput(KRVO10CatalogWork& work, bool fileMode, bool withDirectories) {
  QelTextInput input(work.batch, stdin, 1023, nullptr);
  while (input.Next()) {
    work.batch->progress.Click();
    // Checked before each line, because a lookup in a broken store gives 0 and the entries would
    // go on being built with it.
    CheckStore(work);
    char* line = input.line();
    if (fileMode) {
      if (line[0] == 'F')
        ProcessFileHeader(work, line);
      else
        ProcessFile(work, line, withDirectories);
    } else if (line[0] == 'I') {
      // Copied because it is parsed only when a later line brings a fragment. A second image line
      // before that replaces this one.
      work.imageLine.assign(line);
      work.imagePending = true;
    } else if (line[0] == 'F') {
      ProcessFragment(work, line);
    }
  }
  // Covers lookups made for the last line, before the remaining lists are loaded.
  CheckStore(work);
}

}  // namespace

// Opens one destination, reads the whole input into it and leaves through frame.Exit, which runs
// the registered closings. What they refer to must still exist then, so Exit is called while those
// locals are in scope.
int main(int argc, char** argv) {
  Options options;
  QelBatchFrame frame(argc, argv, options, "KRVO10Catalog_NBU",
                      "this program will create Catalog entries from NetBackup output");
  QelBatchControl* ctl = frame.ctl;
  ctl->progress.interval = 30;
  const bool fileMode = options.fileLevel != 0;
  const bool withDirectories = options.includeDirectories != 0;
  const bool databaseMode = *options.home != '\0';

  KRVO10API* api = nullptr;
  KRVO10BarcodeHelper barcode;
  QelDBEntry table[kKRVO10CatalogTableSize];
  KRVO10Catalog_Table(table);
  DB_ENV* environment = nullptr;
  if (databaseMode) {
    environment = DBOpen(ctl, options.home, table, kKRVO10CatalogTableSize, 0);
    if (environment == nullptr) KRVO10Catalog_EndBeforeEntries(frame);
    // Interrupts end the run between entries, outside any transaction: the store is closed, so
    // the next run finds nothing to recover.
    frame.AtEnd(
        [ctl, environment, &table] { DBClose(ctl, environment, table, kKRVO10CatalogTableSize); });
    // The numbers are the table positions in enum order. The close is registered first, so a
    // failure here still closes the databases.
    const int rc = LibKRVO10Catalog_Associate(table, 0, 1, 2, 3, 4, 5, 6, 7);
    if (rc != 0) {
      ctl->Print(QEL_ERROR, 0, "Database Associate failed: %s", db_strerror(rc));
      KRVO10Catalog_EndBeforeEntries(frame);
    }
  } else {
    api = &KRVO10Catalog_StartSession(frame, options.server, kKRVO10ProgramCatalogNBU);
    KRVO10Barcode_Helper_Init(&barcode, api);
    frame.Close(barcode);
  }

  auto work = std::make_unique<KRVO10CatalogWork>();
  work->frame = &frame;
  work->batch = ctl;
  work->environment = environment;
  work->table = table;
  // Width 4 leaves the fifth byte zero, so both defaults can be used as C strings.
  krvo::FixedCopy(work->defaultCustomer, 4, options.customer);
  krvo::FixedCopy(work->defaultMedia, 4, options.media);

  if (!databaseMode) {
    QelReport report;
    KRVO10ScanFile scanFile;
    KRVO10ScanFile_Init(&scanFile);
    frame.Close(scanFile);
    // Registered after the set's own closing, because closings run last to first: the volumes are
    // listed before the set is closed. File mode adds none to it.
    if (!fileMode) frame.AtEnd([ctl, &scanFile] { scanFile.Dump(ctl, "Processed Volumes", 1, 0); });
    DefineReport(report, ctl, fileMode);
    frame.Close(report);
    work->api = api;
    work->barcode = &barcode;
    work->report = &report;
    work->scanFile = &scanFile;
    ReadInput(*work, fileMode, withDirectories);
    frame.Exit(1);  // closes the report, the processed volumes, the barcode helper, the session
  }
  ReadInput(*work, fileMode, withDirectories);
  // Loads what never filled a list: of 2500 images, two loads of 1024 happened while reading and
  // 452 remain. Exactly 1024 are stored only here.
  if (work->images.count != 0) Store(*work, work->images, BulkLoadImage);
  // Each list fills at its own pace, so fragments can be stored before the image they belong to.
  if (!fileMode && work->extents.count != 0) Store(*work, work->extents, BulkLoadExtent);
  if (fileMode && work->files.count != 0) Store(*work, work->files, BulkLoadFiles);
  // Frees the lists now, because Exit does not return to run the destructor.
  work.reset();
  frame.Exit(1);  // closes the store
}
