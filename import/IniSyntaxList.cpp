// The syntax list: every registered function with its argument rules.
#include "IniInternal.h"
#include "QelBatch.h"
#include "QelReport.h"

namespace {

const char* TypeName(uint32_t type) {
  switch (type) {
    case QELINI_INTEGER:
      return "INTEGER";
    case QELINI_STRING:
      return "STRING";
    case QELINI_BOOL:
      return "BOOL";
    default:
      return "UNDEFINED";
  }
}

void LogRule(QelBatchControl* log, const QelINIArgument& rule) {
  if (log == nullptr) return;
  log->Print(QEL_NOTICE, 0, "\t\t Argument(%u)", rule.number);
  log->Print(QEL_NOTICE, 0, "\t\t Description(%.*s)", QELINI_DESCRIPTION_SIZE, rule.description);
  log->Print(QEL_NOTICE, 0, "\t\t Max Length(%d)", rule.maxLength);
  log->Print(QEL_NOTICE, 0, "\t\t Min Length(%d)", rule.minLength);
  log->Print(QEL_NOTICE, 0, "\t\t Verification Type(%s)", TypeName(rule.type));
  if (rule.type == QELINI_INTEGER) {
    log->Print(QEL_NOTICE, 0, "\t\t Min Value(%d)", rule.minValue);
    log->Print(QEL_NOTICE, 0, "\t\t Max Value(%d)", rule.maxValue);
  }
}

}  // namespace

void QelINIParse_LogArgument(const QelINIParse& ini, const QelINIArgument& rule) {
  LogRule(ini.logger, rule);
}

int QelINIParse::List(QelBatchControl* log, QelReport* report) {
  if (report != nullptr) {
    report->columnCount = 0;
    report->hiddenWidth = 0;
    report->lineWidth = 1;
    for (const auto& [caption, width] : {std::pair{"Function", 40},
                                         {"Description", 80},
                                         {"Args", 4},
                                         {"#", 2},
                                         {"Description", 80},
                                         {"Min Length", 10},
                                         {"Max Length", 10},
                                         {"Type", 10},
                                         {"Min Value", 10},
                                         {"Max Value", 10}}) {
      report->AddColumn(width, caption, 0);
    }
    // Empty notes, not none: no notes line in text, but a notes line on PDF pages.
    report->PrintHeadingEmptyNotes(nullptr, "Syntax List");
  }
  for (const auto& function : functions) {
    if (report != nullptr) {
      report->Print("%.*s|%.*s|%u", QELINI_NAME_SIZE, function->name, QELINI_DESCRIPTION_SIZE,
                    function->description, function->argumentCount);
    }
    if (log != nullptr) {
      log->Print(QEL_NOTICE, 0, "Function(%.*s)", QELINI_NAME_SIZE, function->name);
      log->Print(QEL_NOTICE, 0, "\t Description(%.*s)", QELINI_DESCRIPTION_SIZE,
                 function->description);
      log->Print(QEL_NOTICE, 0, "\t Expected Argumenets(%u)", function->argumentCount);
    }
    for (int i = 0; i < function->argumentCount; ++i) {
      QelINIArgument* rule = function->arguments[i].get();
      if (rule == nullptr) continue;
      if (rule->type > QELINI_UNDEFINED) rule->type = QELINI_UNDEFINED;
      if (report != nullptr) {
        if (rule->type == QELINI_INTEGER) {
          report->Print(" | | |%u|%.*s|%u|%u|%s|%d|%d", rule->number, QELINI_DESCRIPTION_SIZE,
                        rule->description, static_cast<unsigned>(rule->minLength),
                        static_cast<unsigned>(rule->maxLength), TypeName(rule->type),
                        rule->minValue, rule->maxValue);
        } else {
          report->Print(" | | |%u|%.*s|%u|%u|%s| |", rule->number, QELINI_DESCRIPTION_SIZE,
                        rule->description, static_cast<unsigned>(rule->minLength),
                        static_cast<unsigned>(rule->maxLength), TypeName(rule->type));
        }
      }
      LogRule(log, *rule);
    }
  }
  if (report != nullptr) report->PrintFooter();
  return 1;
}
