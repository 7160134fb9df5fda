// Names of the server's function codes.
#pragma once

#include <cstddef>

// The name of a function code ("Unknown Function" for codes without one; above 255 as 255).
const char* KRVO10StrFunction(unsigned code);
// The same copied into the caller's buffer (at most size - 1 characters); returns the buffer.
char* KRVO10StrFunction(unsigned code, char* text, size_t size);

// Function codes the client sends.
enum KRVO10FunctionCode : unsigned char {
  kKRVO10GetVolume = 12,
  kKRVO10Logon = 33,
  kKRVO10IDServer = 36,
  kKRVO10Ping = 40,
  kKRVO10ResetPassword = 73,
  kKRVO10AddNote = 86,
  kKRVO10GetContainer = 89,
  kKRVO10RegisterClient = 96,
  kKRVO10InheritAccess = 178,
};
