#include "QelImport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ImportInternal.h"
#include "QelBatch.h"

namespace {

int CompareName(const char* a, const char* b) { return std::strncmp(a, b, QELIMPORT_NAME_SIZE); }

}  // namespace

QelImport::~QelImport() { Term(); }

void QelImport::Log(int level, const char* format, ...) const {
  if (logger == nullptr) return;
  va_list args;
  va_start(args, format);
  logger->VPrint(level, 0, format, args);
  va_end(args);
}

QelImport& QelImport_FromInterpreter(QelINIParse& ini) { return *ini.owner; }

int QelImport_Init(QelImport& engine, QelBatchControl* logger) {
  engine.Term();
  engine.runStart = 0;
  engine.input = stdin;
  engine.openError = 0;
  engine.inputPath.clear();
  engine.recordFilter.clear();
  engine.odbcConnection.clear();
  engine.sqlQuery.clear();
  engine.preCommand.clear();
  engine.postCommand.clear();
  engine.indexInPage = engine.recordsRead = engine.recordsExcluded = 0;
  engine.csvDelimiter = 0;
  engine.inputFlags = 0;
  engine.recordsProcessed = 0;
  engine.recordsInError = 0;
  engine.logger = logger;
  engine.headerCount = 0;
  engine.noBodyRecords = 0;
  engine.skipping = 0;
  std::memset(engine.line, 0, sizeof engine.line);
  engine.lineLength = 0;
  engine.recordCallback = nullptr;
  engine.cutRecordCallback = nullptr;

  QelReport_Init(&engine.report, logger);
  QelINIParse_Init(engine.interpreter, logger);
  // A failed pre-allocation leaves the array empty and usable: each split initialises it again.
  (void)QelArray_Init(engine.csvFields, sizeof(char*), 200, 200, 0, 0);
  engine.interpreter.owner = &engine;
  QelImport_RegisterDefinitions(engine);
  if (std::getenv("KRVOPRINTRAWINPUT") != nullptr) engine.inputFlags |= QELIMPORT_RAWTRACE;
  engine.initialised = true;
  return 0;
}

void QelImport::Term() {
  if (!initialised) return;
  strings.clear();
  stringCount = 0;
  fields.clear();
  fieldCount = 0;
  report.Term();
  csvFields.Term();
  interpreter.Term();
  initialised = false;
}

uint32_t QelImport::Add(const char* name) {
  if (fields.size() >= static_cast<size_t>(QELIMPORT_MAX_FIELDS)) {
    Log(QEL_ERROR, "Import field table is full (%d fields); field %.*s not added",
        QELIMPORT_MAX_FIELDS, QELIMPORT_NAME_SIZE, name);
    return 0;
  }
  auto field = std::make_unique<QelImportField>();
  std::memcpy(field->name, name, strnlen(name, QELIMPORT_NAME_SIZE));
  fields.push_back(std::move(field));
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return CompareName(a->name, b->name) < 0; });
  fieldCount = static_cast<uint32_t>(fields.size());
  return fieldCount;
}

QelImportField* QelImport::GetItem(const char* name) {
  const auto found =
      std::lower_bound(fields.begin(), fields.end(), name,
                       [](const std::unique_ptr<QelImportField>& f, const char* key) {
                         return CompareName(f->name, key) < 0;
                       });
  if (found != fields.end() && CompareName((*found)->name, name) == 0) return found->get();
  Log(QEL_ERROR, "Illegal Field Value(%.*s). Valid Fields follow...", QELIMPORT_NAME_SIZE, name);
  for (const auto& field : fields) {
    Log(QEL_ERROR, "\t---Field(%.*s)", QELIMPORT_NAME_SIZE, field->name);
  }
  return nullptr;
}

void QelImport::Get(const char* name, char* buffer, size_t size) {
  std::memset(buffer, 0, size);
  const QelImportField* field = GetItem(name);
  if (field != nullptr && field->value != nullptr) std::strncpy(buffer, field->value, size);
}

int QelImport::IsDefined(const char* name) {
  const QelImportField* field = GetItem(name);
  return field != nullptr && field->source != nullptr ? 1 : 0;
}

int QelImport::IsSkipRequired(const char* name) {
  const QelImportField* field = GetItem(name);
  if (field == nullptr || field->value == nullptr ||
      std::strcmp(field->value, QELIMPORT_BYPASS) != 0) {
    return 0;
  }
  Log(QEL_NOTICE, "Skipping update of field %s because value is '!Bypass!", name);
  return 1;
}

bool QelImport::LoadDef(const char* path) {
  return interpreter.Load(path) == 1 && QelImport_CheckDefinition(*this);
}
