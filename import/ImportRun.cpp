// Run: the pre-command, the reading of the input and the post-command.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ImportInternal.h"
#include "ImportOdbc.h"
#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelCommand.h"

namespace {

// Runs a command with the shell (its standard error logged); false (logged) when it does not end
// with status 0.
bool RunCommand(QelImport& e, const char* which, const std::string& command) {
  if (QelCgi_Active()) {
    e.Log(QEL_ERROR, "Pre- and post-processing scripts are not allowed in CGI mode");
    return false;
  }
  e.Log(QEL_NOTICE, "Executing %s-Synchronization Command: %s", which, command.c_str());
  const int status = QelRunCommand(e.logger, command.c_str());
  if (status != 0) {
    // A wait status packs the exit code, so it is unpacked for the log: on Linux a status of 256
    // is shown as 1. A status of -1 or of a command ended by a signal is shown raw.
    const int shown = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : status;
    e.Log(QEL_ERROR, "Command did not return success: %d", shown);
    return false;
  }
  return true;
}

int RunSteps(QelImport& e) {
  // Each step runs only if the one before it succeeded, so a failed pre-command prevents the
  // reading, and a failed reading prevents the post-command.
  if (!e.preCommand.empty() && !RunCommand(e, "Pre", e.preCommand)) return QELIMPORT_RUN_PRECOMMAND;
  const int read = (e.inputFlags & QELIMPORT_ODBC) ? QelImport_ReadOdbc(e) : QelImport_ReadLines(e);
  if (read != QELIMPORT_RUN_OK) return read;
  if (!e.postCommand.empty() && !RunCommand(e, "Post", e.postCommand))
    return QELIMPORT_RUN_POSTCOMMAND;
  return QELIMPORT_RUN_OK;
}

}  // namespace

bool QelImport::Run() {
  runStart = time(nullptr);
  runResult = RunSteps(*this);
  return runResult == QELIMPORT_RUN_OK;
}

int QelImport_ReadOdbc(QelImport& e) {
  // The session lives on the stack, so every return below also closes the connection and frees its
  // handles.
  QelImportOdbc odbc(e);
  if (!odbc.Connect(e.odbcConnection) || !odbc.Execute(e.sqlQuery)) return QELIMPORT_RUN_INPUT;
  e.recordsRead = 0;
  e.indexInPage = 0;
  uint32_t recordIndex = 0;
  int smallest = 1;
  for (;;) {
    const int fetched = odbc.Fetch();
    if (fetched < 0) return QELIMPORT_RUN_INPUT;
    if (fetched == 0) break;
    // Never reset during the run: header entries are filled from the first rows of the result,
    // while each row, those included, is delivered as a record.
    ++e.indexInPage;
    ++e.recordsRead;
    if (!QelImport_ExtractRow(e, &odbc)) return QELIMPORT_RUN_INPUT;
    const int result = QelImport_Deliver(e, recordIndex);
    // The lowest callback result is kept, and the loop stops once it is 0; the run still counts as
    // successful.
    if (result < smallest) smallest = result;
    ++recordIndex;
    if (smallest == 0) break;
  }
  return QELIMPORT_RUN_OK;
}
