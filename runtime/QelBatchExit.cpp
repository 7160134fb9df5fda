#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QelBatch.h"
#include "QelBatchFrame.h"
#include "QelBatchNotice.h"
#include "QelLogSignature.h"
#include "QelOutput.h"
#include "QelUtilities.h"

unsigned QelBatch_ElapsedSeconds(const QelBatchControl* ctl) {
  const time_t now = time(nullptr);
  return now > ctl->startTime ? static_cast<unsigned>(now - ctl->startTime) : 0;
}

void QelBatchControl::RecordFailure(QelBatchFailure kind) {
  if (kind < QELBATCH_FAILURE_KINDS) ++failures[kind];
}

int QelBatchControl::ExitCode(int returnCode) {
  const uint32_t lists = failures[QELBATCH_LIST_FAILED];
  const uint32_t updates = failures[QELBATCH_UPDATE_REFUSED];
  const uint32_t connections = failures[QELBATCH_CONNECTION_LOST];
  if (lists == 0 && updates == 0 && connections == 0) return returnCode;
  if (!failuresLogged) {
    failuresLogged = true;
    Print(QEL_ERROR, 0, "Run incomplete: Lists Failed(%u) Updates Refused(%u) Connection Lost(%s)",
          lists, updates, connections != 0 ? "Yes" : "No");
  }
  return returnCode == 0 ? 1 : returnCode;
}

void QelBatchControl::Exit(int returnCode) { std::exit(Finish(returnCode)); }

void QelBatchControl::Abandon(int returnCode) {
  const int code = Finish(returnCode);
  (void)std::fflush(nullptr);
  std::_Exit(code);
}

int QelBatchControl::Finish(int returnCode) {
  // Whoever ends the run, what the frame closes is closed first, once. A failure in a closer
  // (a write that fails) is logged and makes the code 1, but ends nothing again.
  ending = true;
  if (frame != nullptr) frame->CloseAll();
  QelBatch_Closing();
  returnCode = ExitCode(returnCode);
  for (uint32_t i = 0; argumentTable != nullptr && i < argumentCount; ++i) {
    QelBatchArg& entry = argumentTable[i];
    if ((entry.flags & QELBATCHARG_CGIVALUE) && entry.value != nullptr) *entry.value = "";
  }
  cgiValues.clear();

  if (configurationLoaded) {
    const char* suffix = nullptr;
    if (config_lookup_string(configuration.get(), "options.stdout.suffix", &suffix) ==
        CONFIG_TRUE) {
      QelBatch_PrintTildeText(suffix);
    }
  }
  // Output that never arrived makes the run a failure.
  if (QelOutput_ExitFailed() && returnCode == 0) returnCode = 1;
  Print(QEL_NOTICE, 900, "Program Complete");
  const unsigned elapsed = QelBatch_ElapsedSeconds(this);
  Print(QEL_NOTICE, 901, "Elapsed time %u minutes and %u seconds", elapsed / 60, elapsed % 60);
  QelBatchNotice_AtEnd(this, returnCode, elapsed);

  unsigned char seal[3];
  if (!QelLogSignature_Seal(seal)) {
    Print(QEL_WARNING, 0, "Variable %s is not six hexadecimal digits; using the default",
          kQelLogSealVariable);
  }
  const uint32_t records = recordsWritten;
  const uint32_t bytes = bytesWritten;
  const uint32_t value1 = sessionCRC;
  const uint32_t value2 = QelLogSignature_Value2(value1, seal);
  Print(QEL_NOTICE, 991, "CRC values for this session: %#lx (%#lx)",
        static_cast<unsigned long>(value1), static_cast<unsigned long>(value2));
  Print(QEL_NOTICE, 992, "Number of records written: %s", QelInt2String(records).c_str());
  Print(QEL_NOTICE, 993, "Number of bytes written: %s", QelInt2String(bytes).c_str());
  Print(QEL_NOTICE, 999, "Program ended with (RC=%u)", static_cast<unsigned>(returnCode));
  if (flags & QELBATCH_RUNFILE) {
    messageStream = stderr;
    flags &= ~QELBATCH_RUNFILE;
    if (std::fclose(runFile.release()) != 0 && !messageLogFailed) {
      messageLogFailed = true;
      QelOutput_Fail("message log", errno);  // to standard error now, and the system log
    } else if (messageLogFailed) {
      // The per-run file failed during the run (full, over a size limit): its cause could not be
      // logged there, so standard error gets it.
      QelOutput_Fail("message log", messageLogError);
    }
  }
  // A log that did not get every line is a failed run.
  if (messageLogFailed && returnCode == 0) returnCode = 1;
  return returnCode;
}
