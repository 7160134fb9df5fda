// Operating-system code reported to the server.
#include <cstdio>

#include "QelUtilities.h"

uint32_t GetOSVersion() { return QEL_OS_LINUX; }

std::string GetOSText(uint32_t code) {
  switch (code) {
    case 1:
      return "Linux";
    case 2:
      return "Solaris";
    case 3:
      return "HP-UX";
    case 4:
      return "AIX";
    case 5:
      return "z/OS";
    case 6:
      return "MacOS";
    case 100:
      return "Windows";
    default: {
      char text[32];
      // The switch compares the whole code, but the text shows just its lowest byte: 300 gives
      // "Unknown (44)" and 257 gives "Unknown (1)".
      snprintf(text, sizeof text, "Unknown (%u)", code & 0xFF);
      return text;
    }
  }
}
