/*
 * Logs one error and returns true when the process runs as a web request, first setting the
 * message prefix if it is still empty.
 */
#include <cstring>

#include "QelBatch.h"
#include "QelCgiForm.h"
#include "QelVersion.h"

bool QelBatch_RefuseWebRequest(QelBatchControl* ctl, const char* programName) {
  if (!QelCgi_Active()) return false;
  if (ctl->messagePrefix[0] == '\0') {
    std::strncpy(ctl->messagePrefix, kQelMessagePrefix, sizeof ctl->messagePrefix - 1);
  }
  ctl->Print(QEL_ERROR, 0, "%s does not serve web requests (REQUEST_URI is set)",
             programName != nullptr ? programName : "This program");
  return true;
}
