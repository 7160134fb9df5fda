// End-of-run notice: a JSON message posted to the webhook named by KRVOSLACKURL.
#pragma once

#include <cstddef>
#include <string>

struct QelBatchControl;

// The notice body for a run that ends with `returnCode` after `elapsedSeconds`.
std::string QelBatchNotice_Body(const QelBatchControl* ctl, int returnCode,
                                unsigned elapsedSeconds);
// Logs and posts the notice (10 s time-out); a failure is logged and otherwise ignored.
void QelBatchNotice_Send(QelBatchControl* ctl, int returnCode, unsigned elapsedSeconds);
// The notice of the run's end, once per run, as every end gives it: none for a code of 0 when
// KRVOSLACKONERROR is set (logged so), else sent when KRVOSLACKURL is set.
void QelBatchNotice_AtEnd(QelBatchControl* ctl, int returnCode, unsigned elapsedSeconds);
// libcurl write callback that discards the webhook's reply.
size_t QelBatchCURLWrite(char* data, size_t size, size_t count, void* user);
