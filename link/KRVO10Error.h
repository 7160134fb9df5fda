// Texts of the server's return codes.
#pragma once

#include <cstddef>

// The text of a return code (fallback texts for codes without one; above 255 as 255).
const char* KRVO10StrError(unsigned code);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrError(unsigned code, char* text, size_t size);

// Return codes the client acts on by number.
enum KRVO10ReturnCode : unsigned char {
  kKRVO10OK = 0,
  kKRVO10UnknownVolume = 4,
  kKRVO10ReceiveFailed = 15,
  kKRVO10MoreRecentUpdate = 16,
  kKRVO10AuthorizationFailure = 23,
  kKRVO10ConnectionFailed = 24,
  kKRVO10SendFailed = 25,
  kKRVO10ResolveFailed = 39,  // the slot lies in no zone: an answer, not a failed request
  kKRVO10UpdateFollowup = 58,
  kKRVO10UndefinedContainer = 80,
  kKRVO10UnknownDRStrategy = 98,
};
