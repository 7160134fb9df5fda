// Checked program output: standard output, reports, scan lists and every file a program writes.
// A failed write, flush or close is logged at level 0 with the file's name and the system's
// error text, and the run ends with 1; no program checks its writes on its own.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr const char* kQelStandardOutput = "standard output";

// Writes size bytes to the stream. A write that fails keeps the system's reason for the check
// that reports it (the C library drops its buffer and the reason with it). False on a failure.
bool QelOutput_Write(FILE* stream, const void* data, size_t size);
// fputs and fprintf through QelOutput_Write.
bool QelOutput_Puts(const char* text, FILE* stream);
bool QelOutput_Printf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Flushes the stream and checks its error flag. On a failure logs it and ends the run with 1
// (returns false only when the run is already ending or no run frame exists).
bool QelOutput_Flush(FILE* stream, const char* name);
// Closes the stream (nothing for none); a failed close or an earlier failed write is handled
// as by Flush.
bool QelOutput_Close(FILE* stream, const char* name);
// An output file that could not be created or written: logged, and the run ends as by Flush.
bool QelOutput_Fail(const char* name, int error);
// For a caller that acts on the result itself (logs its own cause, ends the run its way): the
// failure is logged as by Fail and the run ends with 1 whatever it returns, but it goes on
// from here. Always false.
[[nodiscard]] bool QelOutput_Failed(const char* name, int error);
// Close with the failure handled as by QelOutput_Failed.
[[nodiscard]] bool QelOutput_CloseFile(FILE* stream, const char* name);
// For an output that failed and was logged by its writer (a PDF or Excel file that could not be
// saved): the run ends with 1 at Exit.
void QelOutput_RunFailed();
// The check of standard output at every safe point of the run.
void QelOutput_CheckStandardOutput();
// A new run (QelBatch_Init): no output has failed yet.
void QelOutput_Reset();
// Called by Exit: flushes standard output and tells whether any output of the run failed.
// From then on failures are logged but no longer end the run (Exit is ending it).
bool QelOutput_ExitFailed();
