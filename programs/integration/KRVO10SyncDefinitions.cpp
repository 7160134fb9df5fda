// The definition functions and named fields of synchronisation import definitions.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KRVO10Bytes.h"
#include "KRVO10SyncControl.h"
#include "QelBatch.h"
#include "QelINIParse.h"
#include "QelImport.h"
#include "QelImportBind.h"

namespace {

// Turns the statements of an import definition into settings in SyncControl. SyncControl_Register
// walks one table of functions, binds each handler to the control and declares its arguments, then
// registers the field names. When a handler is called, its arguments start at t[1], and it copies
// or converts them into a filter, a format, a date range or the next free entry of a rule table.
// Handlers return QELINI_OK, or kFailed when they refuse the statement. Registration must come
// before a definition is loaded, because rules that name a field look it up in the engine.
constexpr int kFailed = QELINI_ARGUMENT;

// Handlers are passed the interpreter, not the engine, so this gets back to the engine for its
// logger and its registered fields.
QelImport& Engine(QelINIParse& ini) { return QelImport_FromInterpreter(ini); }

// The attribute lets the compiler check the arguments against the format, which is parameter 3,
// with the values starting at 4.
void Log(QelINIParse& ini, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Log(QelINIParse& ini, int level, const char* format, ...) {
  QelBatchControl* batch = Engine(ini).logger;
  // Without a logger the message is dropped; the handler's return value still reports the refusal.
  if (batch == nullptr) return;
  va_list args;
  va_start(args, format);
  batch->VPrint(level, 0, format, args);
  va_end(args);
}

// Copies a text into a NUL-padded field; the argument rules keep it within the width, so the
// field's last byte stays NUL.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  krvo::FixedCopy(field, N, text);
}

// True when the rule table has room; else the limit message.
template <typename Table>
bool HasRoom(QelINIParse& ini, const Table& table, const char* name) {
  // Leaves the count alone, so callers must take the entry themselves, and only after this
  // returned true.
  if (!table.Full()) return true;
  Log(ini, QEL_ERROR, "You have exceeded the maximum number of %s which is: %u", name,
      Table::kCapacity);
  return false;
}

int AddSkipOnRepositoryChange(QelINIParse& ini, SyncControl& control, int, char** t) {
  auto& table = control.repositoryChangeSkips;
  if (!HasRoom(ini, table, "SKIPREPOSITORYCHANGE")) return kFailed;
  // Taking the entry and raising the count in one step is fine here because nothing after it can
  // fail.
  SkipOnRepositoryChangeRule& rule = table.rules[table.count++];
  SetText(rule.proposed, t[1]);
  SetText(rule.currentTarget, t[2]);
  SetText(rule.currentActual, t[3]);
  return QELINI_OK;
}

int SetSkipOnSystemChange(QelINIParse&, SyncControl& control, int, char** t) {
  SetText(control.systemChangeSkipFilter, t[1]);
  return QELINI_OK;
}

// Despite the "Add" there is one filter, not a table: a second call replaces the first.
int AddSkipOnScratch(QelINIParse&, SyncControl& control, int, char** t) {
  SetText(control.scratchSkipFilter, t[1]);
  return QELINI_OK;
}

int SetSkipOnMoveDateRange(QelINIParse& ini, SyncControl& control, int, char** t) {
  QelDateRange_Init(&control.skipRange, Engine(ini).logger);
  if (control.skipRange.Set(t[1]) != 1) {
    // A failed Set may leave the range partly filled, so it is initialised again. A range set by
    // an earlier call is gone as well.
    QelDateRange_Init(&control.skipRange, Engine(ini).logger);  // stays unset
    Log(ini, QEL_ERROR, "Date Range vaule is invalid");
    return kFailed;
  }
  return QELINI_OK;
}

int SetMinRepositoryTime(QelINIParse&, SyncControl& control, int, char** t) {
  SetText(control.minimumStayFilter, t[1]);
  // Minutes become seconds in 64 bits, then are capped to fit the 32-bit field: 1440 gives 86400,
  // while 71582789 would give 4294967340 and is stored as 4294967295. The cap handles the upper
  // end only; the argument's minimum of 0 covers the lower one.
  const long long seconds = static_cast<long long>(QelINIParse_Integer(t[2])) * 60LL;
  control.minimumStay = static_cast<uint32_t>(seconds > UINT32_MAX ? UINT32_MAX : seconds);
  return QELINI_OK;
}

int SetInitialRepository(QelINIParse& ini, SyncControl& control, int, char** t) {
  if (std::strlen(t[1]) > 4) {
    Log(ini, QEL_ERROR, "Initial Repository value exceeds maximum length");
    return kFailed;
  }
  SetText(control.initialRepository, t[1]);
  return QELINI_OK;
}

// Shared by the move date and expiry date handlers. The optional is filled first so that Set has a
// range to work on, and emptied again on failure, so a range that has a value was always parsed
// successfully. A repeated call discards the earlier range even when the new text is refused.
int SetPermanent(QelINIParse& ini, std::optional<QelDateRange>& range, const char* message,
                 const char* text) {
  range.emplace();
  QelDateRange_Init(&*range, Engine(ini).logger);
  Log(ini, QEL_NOTICE, "%s", message);
  if (range->Set(text) != 1) {
    range.reset();
    Log(ini, QEL_ERROR, "Unable to interpret permanent date value");
    return kFailed;
  }
  return QELINI_OK;
}

int SetPermanentMoveDate(QelINIParse& ini, SyncControl& control, int, char** t) {
  return SetPermanent(ini, control.permanentMoveDate, "Setting Permanent Move Date Range", t[1]);
}

int SetPermanentExpiryDate(QelINIParse& ini, SyncControl& control, int, char** t) {
  return SetPermanent(ini, control.permanentExpiryDate, "Setting Permanent Expiry Date Range",
                      t[1]);
}

// One handler body for the five time formats: the template argument picks the member to fill. It
// accepts only members of exactly 33 characters, so a format field of another width does not
// compile.
template <char (SyncControl::*Format)[32 + 1]>
int SetFormat(QelINIParse&, SyncControl& control, int, char** t) {
  SetText(control.*Format, t[1]);
  return QELINI_OK;
}

int SetVolumeScript(QelINIParse&, SyncControl& control, int, char** t) {
  SetText(control.volumeScript, t[1]);
  // The flag records that a script was given, separately from its text; no handler clears it.
  control.definitionFlags |= SYNC_VOLUMESCRIPT;
  return QELINI_OK;
}

// The field must be registered; the engine lists the valid ones otherwise.
bool KnownField(QelINIParse& ini, const char* name) { return Engine(ini).GetItem(name) != nullptr; }

// Both checks come before the count is raised, so a full table or an unknown field name uses up no
// entry. Entries keep the order of the statements.
int AddMoveDateAdjustment(QelINIParse& ini, SyncControl& control, int, char** t) {
  auto& table = control.moveDateAdjustments;
  if (!HasRoom(ini, table, "MOVEDATEADJUSTMENT")) return kFailed;
  if (!KnownField(ini, t[1])) return kFailed;
  MoveDateAdjustmentRule& rule = table.rules[table.count++];
  SetText(rule.field, t[1]);
  SetText(rule.filter, t[2]);
  // The argument table sets no minimum for these three, so it does not rule out negative values.
  rule.years = QelINIParse_Integer(t[3]);
  rule.months = QelINIParse_Integer(t[4]);
  rule.days = QelINIParse_Integer(t[5]);
  return QELINI_OK;
}

int AddRepositoryOnMoveDate(QelINIParse& ini, SyncControl& control, int, char** t) {
  auto& table = control.moveDateRules;
  if (!HasRoom(ini, table, "REPOSITORYONMOVEDATE")) return kFailed;
  Log(ini, QEL_NOTICE, "Parsing AddRepositoryOnMoveDate rule %u", table.count + 1);
  // The entry is filled in place but counted only at the end. If the date range is refused, the
  // count stays put and the next call reuses the same entry.
  RepositoryOnMoveDateRule& rule = table.rules[table.count];
  // Clears whatever an earlier refused call left in this entry.
  rule = RepositoryOnMoveDateRule{};
  QelDateRange_Init(&rule.range, Engine(ini).logger);
  if (rule.range.Set(t[2]) != 1) {
    Log(ini, QEL_ERROR, "Date Range vaule is invalid");
    return kFailed;
  }
  SetText(rule.currentRepositoryFilter, t[1]);
  // The field is four bytes and the argument allows four characters, so a full-length ID leaves no
  // room for a NUL. Read it by its width, not as a C string.
  SetText(rule.repository, t[3]);
  ++table.count;
  return QELINI_OK;
}

int AddRepositoryOnWriteTime(QelINIParse& ini, SyncControl& control, int, char** t) {
  auto& table = control.writeTimeRules;
  if (!HasRoom(ini, table, "REPOSITORYONWRITETIME")) return kFailed;
  if (!KnownField(ini, t[1])) return kFailed;
  RepositoryOnWriteTimeRule& rule = table.rules[table.count++];
  SetText(rule.field, t[1]);
  SetText(rule.filter, t[2]);
  // Offsets are split by SyncControl_ParseDayOffset, which reports no errors, so odd text cannot
  // make this statement fail.
  rule.writeTimeOffset = SyncControl_ParseDayOffset(t[3]);
  SetText(rule.repository, t[4]);
  rule.moveDateOffset = SyncControl_ParseDayOffset(t[5]);
  return QELINI_OK;
}

int CleanVolume(QelINIParse&, SyncControl& control, int, char**) {
  control.definitionFlags |= SYNC_CLEANVOLUME;
  return QELINI_OK;
}

// One argument of a definition function. maxLength is what keeps SetText within its field, so it
// must change together with the field's width in SyncControl or the rule struct. The default
// minValue means no lower bound.
struct ArgumentRule {
  const char* caption;
  uint32_t type;
  int maxLength;
  int minValue = INT_MIN;
};

// One row of the registration table. The argument lists refer to arrays that live as long as the
// local table in SyncControl_Register, so a row must not be copied and kept beyond it.
struct FunctionEntry {
  const char* name;
  const char* description;
  int (*handler)(QelINIParse& ini, SyncControl& control, int count, char** tokens);
  std::initializer_list<ArgumentRule> arguments;
  const char* webRefusal = nullptr;  // the statement sets a command to run
};

// Must match the 32 + 1 width of the format fields, which SetFormat spells out in its template
// parameter.
constexpr int kTimeFormat = 32;
constexpr const char* kFormatCaption = "Parse string in strptime format";

}  // namespace

DayOffset SyncControl_ParseDayOffset(const char* text) {
  DayOffset offset;
  // strtok_r writes into the text it splits, so it works on a copy. At most 32 characters are
  // copied into 33 zeroed bytes, which keeps the copy terminated.
  char copy[33] = {};
  std::strncpy(copy, text, 32);
  char* saved = nullptr;
  char* token = strtok_r(copy, ":", &saved);
  // "30:6:1" gives 30 days, 6 months and 1 year; "30" alone leaves months and years at 0. strtok_r
  // skips empty parts, so "::5" means 5 days, not 5 years. Parts after the third are ignored.
  for (int part = 0; token != nullptr && part < 3; ++part, token = strtok_r(nullptr, ":", &saved)) {
    // Text that does not start with a number counts as 0. The casts below keep the low bits, so
    // days hold up to 65535, months and years up to 255.
    const unsigned long value = std::strtoul(token, nullptr, 10);
    if (part == 0) offset.days = static_cast<uint16_t>(value);
    if (part == 1) offset.months = static_cast<uint8_t>(value);
    if (part == 2) offset.years = static_cast<uint8_t>(value);
  }
  return offset;
}

void SyncControl_Register(QelImport& engine, SyncControl& control) {
  const FunctionEntry functions[] = {
      {"ADDSKIPONREPOSITORYCHANGE",
       "Skip a move if the repository changes from one value to another",
       AddSkipOnRepositoryChange,
       {{"Proposed Repository Change Filter", QELINI_STRING, 128},
        {"Current Target Repository Filter", QELINI_STRING, 128},
        {"Current Actual Repository Filter", QELINI_STRING, 128}}},
      {"SETSKIPONSYSTEMCHANGE",
       "Skip an update it the System-ID is changing and Volume is in Repository",
       SetSkipOnSystemChange,
       {{"Current Target Repository Filter", QELINI_STRING, 256}}},
      {"AddSkipOnScratch",
       "Skip a move if a Volume is Scratch",
       AddSkipOnScratch,
       {{"Repository Filter", QELINI_STRING, 64}}},
      {"SETSKIPONMOVEDATERANGE",
       "Skip a move if the date is within this range",
       SetSkipOnMoveDateRange,
       {{"Date range value (: delimited)", QELINI_STRING, 100}}},
      {"SETMINREPOSITORYTIME",
       "Set the minimum time a Volume can be in a Repository",
       SetMinRepositoryTime,
       {{"Repository Filter", QELINI_STRING, 100},
        {"Minimum number of minutes", QELINI_INTEGER, 10, 0}}},  // a negative stay would wrap
      {"SETINITIALREPOSITORY",
       "Set the initial repository location for new volumes",
       SetInitialRepository,
       {{"Initial Repository value for added Volumes", QELINI_STRING, 4}}},
      {"SETPERMANENTMOVEDATEVALUE",
       "Set the move date value to be considered permanent",
       SetPermanentMoveDate,
       {{"Date value to be considered permanent", QELINI_STRING, 100}}},
      {"SETPERMANENTEXPIRYDATEVALUE",
       "Set the expiry date value to be considered permanent",
       SetPermanentExpiryDate,
       {{"Date value to be considered permanent", QELINI_STRING, 100}}},
      {"SETWRITETIMEFORMAT",
       "Set the strptime format for parsing the write time",
       SetFormat<&SyncControl::writeTimeFormat>,
       {{kFormatCaption, QELINI_STRING, kTimeFormat}}},
      {"SETREADTIMEFORMAT",
       "Set the strptime format for parsing the read time",
       SetFormat<&SyncControl::readTimeFormat>,
       {{kFormatCaption, QELINI_STRING, kTimeFormat}}},
      {"SETMOVEDATEFORMAT",
       "Set the strptime format for parsing the move date",
       SetFormat<&SyncControl::moveDateFormat>,
       {{kFormatCaption, QELINI_STRING, kTimeFormat}}},
      {"SETEXPIRYDATEFORMAT",
       "Set the strptime format for parsing the expiry date",
       SetFormat<&SyncControl::expiryDateFormat>,
       {{kFormatCaption, QELINI_STRING, kTimeFormat}}},
      {"SETMOUNTTIMEFORMAT",
       "Set the strptime format for parsing the last mount",
       SetFormat<&SyncControl::mountTimeFormat>,
       {{kFormatCaption, QELINI_STRING, kTimeFormat}}},
      {"SETVOLUMESCRIPT",
       "Set a script to be run for each Volume",
       SetVolumeScript,
       {{"Script to be run", QELINI_STRING, 1024}},
       "Volume scripts are not allowed in CGI mode"},
      {"AddMoveDateAdjustment",
       "Adjust a Move Date Value, dependent on a field value, by years, months, days",
       AddMoveDateAdjustment,
       {{"Field for comparison", QELINI_STRING, 40},
        {"Field filter string", QELINI_STRING, 256},
        {"Years to increment", QELINI_INTEGER, 10},
        {"Months to increment", QELINI_INTEGER, 10},
        {"days to increment", QELINI_INTEGER, 10}}},
      {"AddRepositoryOnMoveDate",
       "Set a new target Repository when the Move Date matches this range",
       AddRepositoryOnMoveDate,
       {{"Current Repository Filter", QELINI_STRING, 256},
        {"Move Date Range", QELINI_STRING, 30},
        {"New Target Repository-ID", QELINI_STRING, 4}}},
      {"AddRepositoryOnWriteTime",
       "Set a new target Repository based on the value of a field and Write Time",
       AddRepositoryOnWriteTime,
       {{"Field for comparison", QELINI_STRING, 40},
        {"Field filter string", QELINI_STRING, 256},
        {"Time from Write Time in format Hours:Days:Months:Years", QELINI_STRING, 30},
        {"New Target Repository-ID", QELINI_STRING, 4},
        {"Move Date value from Write Time in format Hours:Days:Months:Years", QELINI_STRING, 30}}},
      {"CleanVolume", "Remove illegal Volume characters", CleanVolume, {}},
  };
  QelINIParse& ini = engine.interpreter;
  for (const FunctionEntry& entry : functions) {
    // The declared argument count comes from the row's own list, so adding an argument to a row
    // needs no second change here.
    QelINIFunction* function =
        ini.AddFunction(entry.name, entry.description, static_cast<int>(entry.arguments.size()),
                        QelImportBind(control, entry.handler));
    // The refusal text is null for every row except SETVOLUMESCRIPT.
    QelINIParse_SetsCommand(function, entry.webRefusal);
    int index = 0;
    for (const ArgumentRule& rule : entry.arguments) {
      QelINIArgument* argument =
          ini.AddArgument(function, index++, rule.caption, rule.type, 1, rule.maxLength);
      // The minimum is set on the returned argument, which may be null.
      if (argument != nullptr) argument->minValue = rule.minValue;
    }
  }
  // KnownField accepts only registered names, and AddError reads CUSTOMER, MEDIA and VOLUME by
  // these spellings, so a renamed field must change in both places.
  for (const char* name :
       {"USER1",          "USER2",       "USER3",      "USER4",           "USER5",
        "USER6",          "USER7",       "USER8",      "USER9",           "CUSTOMER",
        "MEDIA",          "VOLUME",      "REPOSITORY", "REPOSITORY_DESC", "SLOT",
        "DATACLUSTER",    "DESCRIPTION", "MOVEDATE",   "EXPIRYDATE",      "MOUNTTIME",
        "WRITETIME",      "CONTAINER",   "SYSTEM",     "ENCRYPTED",       "SCRATCH",
        "QUALITYCHECK",   "STAGE",       "STOCKID",    "USAGE",           "GENERATION",
        "HOMEREPOSITORY", "HOMESLOT",    "READTIME",   "USAGECOUNT",      "HIDDEN",
        "MOVELOCK"}) {
    engine.Add(name);
  }
}
