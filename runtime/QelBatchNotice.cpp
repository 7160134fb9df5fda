/*
 * Reports the end of a run to a webhook as a JSON document. QelBatchNotice_AtEnd decides whether a
 * notice is due, QelBatchNotice_Send posts it with libcurl, and QelBatchNotice_Body builds the
 * text with cJSON. The settings come from environment variables read at the time of the call, and
 * the control record carries the mark that stops a second notice.
 */
#include "QelBatchNotice.h"

#include <cJSON.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "QelBatch.h"
#include "QelFormat.h"
#include "QelUtilities.h"

namespace {

// These deleters let unique_ptr free the C objects on every way out of a function.
struct JsonDelete {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
struct CurlDelete {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Settings and option values may hold Latin-1 bytes: the body is UTF-8 as JSON must be.
void AddText(cJSON* object, const char* key, std::string_view text) {
  // cJSON stores its own copy of the string, so the converted temporary may end with this
  // statement.
  cJSON_AddStringToObject(object, key, QelStrUtf8(text).c_str());
}

// An unset variable leaves the key out of the object altogether; one set to nothing adds an empty
// string.
void AddFromEnvironment(cJSON* object, const char* key, const char* variable) {
  if (const char* value = std::getenv(variable)) AddText(object, key, value);
}

// A null pointer must not reach a %s conversion, so it becomes an empty text.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

// libcurl takes any count other than the full size as a write error and aborts the transfer, so
// the whole block is reported as consumed.
size_t QelBatchCURLWrite(char*, size_t size, size_t count, void*) { return size * count; }

std::string QelBatchNotice_Body(const QelBatchControl* ctl, int returnCode,
                                unsigned elapsedSeconds) {
  std::unique_ptr<cJSON, JsonDelete> root(cJSON_CreateObject());
  AddFromEnvironment(root.get(), "channel", "KRVOSLACKCHANNEL");
  AddFromEnvironment(root.get(), "username", "KRVOSLACKUSER");
  AddFromEnvironment(root.get(), "icon_url", "KRVOSLACKICON");
  cJSON* attachments = cJSON_AddArrayToObject(root.get(), "attachments");
  cJSON* attachment = cJSON_CreateObject();
  // From here the tree under root owns the attachment, so deleting root frees it too; the same
  // holds for the fields below.
  cJSON_AddItemToArray(attachments, attachment);
  AddText(
      attachment, "pretext",
      QelFormat("Vellamorn *%s* (build %s)", Text(ctl->programName), Text(ctl->buildDate)).c_str());
  // The code is shown unsigned: a returnCode of -1 would read 4294967295.
  AddText(attachment, "text",
          QelFormat("Ended with RC=*%u*", static_cast<unsigned>(returnCode)).c_str());
  if (returnCode != 0) cJSON_AddStringToObject(attachment, "color", "#D00000");
  // A run summary takes the place of the elapsed time. Without one, 125 seconds give "2 minutes
  // and 5 seconds".
  std::string footer = ctl->runSummary[0] != '\0'
                           ? std::string(ctl->runSummary)
                           : QelFormat("Elapsed time %u minutes and %u seconds",
                                       elapsedSeconds / 60, elapsedSeconds % 60);
  AddText(attachment, "footer", footer);
  if (const char* notes = std::getenv("KRVOSLACKNOTES")) {
    cJSON* fields = cJSON_AddArrayToObject(attachment, "fields");
    cJSON* field = cJSON_CreateObject();
    cJSON_AddItemToArray(fields, field);
    cJSON_AddStringToObject(field, "title", "Notes");
    AddText(field, "value", notes);
    cJSON_AddFalseToObject(field, "short");
  }
  // cJSON_Print returns null when it cannot allocate, and the body is then empty. Its text belongs
  // to the caller and goes back through cJSON_free once copied.
  char* printed = cJSON_Print(root.get());
  std::string body = printed ? printed : "";
  cJSON_free(printed);
  return body;
}

void QelBatchNotice_Send(QelBatchControl* ctl, int returnCode, unsigned elapsedSeconds) {
  const char* url = std::getenv("KRVOSLACKURL");
  if (url == nullptr) return;
  ctl->Print(QEL_NOTICE, 0, "Sending program end message via Slack");
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return;
  {
    // The handle lives in an inner block so that it is cleaned up before curl_global_cleanup runs.
    std::unique_ptr<CURL, CurlDelete> curl(curl_easy_init());
    if (curl) {
      // libcurl keeps only the pointer given as CURLOPT_POSTFIELDS, so body has to outlive
      // curl_easy_perform. The error buffer must likewise last as long as the handle may write to
      // it.
      std::string body = QelBatchNotice_Body(ctl, returnCode, elapsedSeconds);
      char error[CURL_ERROR_SIZE] = {};
      CURL* handle = curl.get();
      curl_easy_setopt(handle, CURLOPT_URL, url);
      // The URL comes from the environment; this keeps it from selecting another scheme such as
      // file.
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, QelBatchCURLWrite);
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
      curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
      // Keeps libcurl from using signals for its time-outs, which could disturb the rest of the
      // process.
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
      // A webhook that refuses the notice is a failed send, not a silent success.
      curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
      CURLcode result = curl_easy_perform(handle);
      if (result != CURLE_OK) {
        // The buffer holds the more detailed text when libcurl wrote one; otherwise the general
        // text for the result code is used.
        ctl->Print(QEL_ERROR, 0, "Slack send failed: %s",
                   error[0] != '\0' ? error : curl_easy_strerror(result));
      }
    }
  }
  curl_global_cleanup();
}

void QelBatchNotice_AtEnd(QelBatchControl* ctl, int returnCode, unsigned elapsedSeconds) {
  if (ctl->noticeGiven) return;
  // Marked before anything is sent, so an end of the run reached during the send cannot start a
  // second notice. The mark is also set when no notice turns out to be due.
  ctl->noticeGiven = true;
  if (returnCode == 0 && std::getenv("KRVOSLACKONERROR") != nullptr) {
    ctl->Print(QEL_NOTICE, 0, "No Slack message because RC=0");
  } else if (std::getenv("KRVOSLACKURL") != nullptr) {
    QelBatchNotice_Send(ctl, returnCode, elapsedSeconds);
  }
}
