/*
 * Starts a run from its argument table and ends it through Exit, End or Quit. Start passes the
 * table to QelBatch_StartTable and links the frame to its control record, which is how the
 * record's own ending reaches the closers. Both End and Quit run the closers before they settle
 * the code and give the notice.
 */
#include "QelBatchFrame.h"

#include "QelBatchNotice.h"
#include "QelDateRange.h"
#include "QelServerArgs.h"

int QelBatch_StartTable(QelBatchControl* ctl, int argc, char** argv, QelBatchArg* table,
                        const char* programName, const char* description, const char* buildDate,
                        const char* buildTime, uint32_t flags) {
  const char** configFile = nullptr;
  // A null table skips the loop, and configFile then stays null. If several entries carry the
  // configuration flag, the last one wins.
  for (QelBatchArg* entry = table; entry != nullptr && entry->letter != 0; ++entry) {
    if ((entry->flags & QELBATCHARG_SERVER) && entry->object != nullptr) {
      QelServerArgs_Init(static_cast<QelServerArgs*>(entry->object), kQelDefaultUser, "",
                         kQelDefaultHost, kQelDefaultPort);
    }
    if ((entry->flags & QELBATCHARG_DATERANGE) && entry->object != nullptr) {
      QelDateRange_Init(static_cast<QelDateRange*>(entry->object), ctl);
    }
    if (entry->flags & QELBATCHARG_CONFIG) configFile = entry->value;
  }
  return QelBatch_Begin(ctl, argc, argv, table, programName, description, configFile, buildDate,
                        buildTime, flags);
}

void QelBatchFrame::Start(int argc, char** argv, const char* programName, const char* description,
                          const char* buildDate, const char* buildTime) {
  // The end entry goes in before data() is taken below, since growing the vector can move its
  // entries.
  if (!table_.empty() && table_.back().letter != 0) table_.emplace_back();
  // An empty table is no table (nothing parsed or listed), as a program without options has.
  QelBatch_StartTable(ctl, argc, argv, table_.empty() ? nullptr : table_.data(), programName,
                      description, buildDate, buildTime,
                      readsForm_ && !table_.empty() ? 0u : uint32_t{QELBATCH_NOFORM});
  batch.frame = this;  // after Init, which clears it
  if (batch.argumentErrors != 0) StartFailed();
}

QelBatchFrame::~QelBatchFrame() {
  if (batch.frame == this) batch.frame = nullptr;
}

void QelBatchFrame::CloseAll() {
  while (!closers_.empty()) {
    // The closer is taken off the list before it runs, so one that ends the run re-enters here and
    // finds only the remaining ones.
    const std::function<void()> close = std::move(closers_.back());
    closers_.pop_back();
    close();
  }
}

void QelBatchFrame::Exit(int code) { batch.Exit(code); }

int QelBatchFrame::End(int code) {
  CloseAll();
  // Asked only after the closers, so that a failure recorded by one of them still counts.
  code = batch.ExitCode(code);
  Notice(code);
  return code;
}

void QelBatchFrame::Quit(int code) {
  CloseAll();
  // Quit(3) stays 3, while Quit(0) after one failed list becomes 1.
  code = code != 0 ? code : batch.ExitCode(0);
  Notice(code);
  std::exit(code);
}

void QelBatchFrame::Notice(int code) {
  // An end without the closing lines still gives the notice it is configured for.
  if (std::getenv("KRVOSLACKURL") != nullptr) {
    QelBatchNotice_AtEnd(ctl, code, QelBatch_ElapsedSeconds(ctl));
  }
}

void QelBatchFrame::StartFailed() {
  if (onStartFailure_ == kQuitOnStartFailure) Quit(1);
  Exit(1);
}
