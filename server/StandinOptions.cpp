/*
 * Turns the command line into an Options value, or into one error text for the caller to show.
 * ParseOptions walks the arguments with getopt_long, stores simple values directly and hands fault
 * options to Fault, which splits their colon-separated numbers and appends a rule. Rules pile up
 * in command-line order, while a repeated simple option keeps its last value. After a failure the
 * Options value may be partly filled and should not be used.
 */
#include "StandinOptions.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

namespace standin {

const char kUsage[] =
    "usage: vellamorn-standin --fixture FILE [--port N] [--level 3|4] [--dump FILE]\n"
    "                         [--request-log FILE] [--fault F:R[:N]] [--short-reply F]\n"
    "                         [--bad-length F] [--cut-reply F:K] [--close F[:N]]\n"
    "                         [--close-after N] [--delay F:MS[:N]] [--verbose | --quiet]\n";

namespace {

// Takes the whole text or nothing: empty text, trailing characters and values above max fail, and
// out is then unchanged. errno is cleared first because strtoul reports overflow through it and
// does not reset it. max must fit 32 bits for the cast to keep the value.
bool Number(const char* text, unsigned long max, uint32_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || errno || v > max) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// "A" or "A:B" or "A:B:C" into up to three numbers.
int Numbers(const std::string& text, uint32_t* out, int most) {
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    std::string part =
        text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // The count is tested before out[n] is written, so a surplus part cannot run past the array.
    // An empty part, as in "33:", fails in Number.
    if (n == most || !Number(part.c_str(), 0xFFFFFFFFul, out[n])) return -1;
    ++n;
    if (colon == std::string::npos) return n;
    start = colon + 1;
  }
}

bool Fault(const char* text, FaultAction action, Options& o, std::string& error) {
  // Parts left out stay 0, so a missing N means after = 0.
  uint32_t v[3] = {0, 0, 0};
  int n = Numbers(text, v, action == FaultAction::kCode || action == FaultAction::kDelay ? 3 : 2);
  FaultRule f;
  f.action = action;
  // Numbers returns -1 for malformed text, which fails here. The switch still runs then, but the
  // rule is stored only after the test of ok below.
  bool ok = n >= 1 && v[0] <= 255;
  switch (action) {
    case FaultAction::kCode:
      // The code is required and must fit a byte. "33:5:2" becomes function 33, code 5 and after
      // 2. Code 58 alone also sets perform.
      ok = ok && n >= 2 && v[1] <= 255;
      f.code = static_cast<uint8_t>(v[1]);
      f.perform = f.code == 58;
      f.after = v[2];
      break;
    case FaultAction::kCutReply:
      ok = ok && n == 2;
      f.bytes = v[1];
      break;
    case FaultAction::kDelay:
      ok = ok && n >= 2;
      f.milliseconds = v[1];
      f.after = v[2];
      break;
    // The remaining actions read F[:N], so the second number goes to after.
    default:
      f.after = v[1];
      break;
  }
  if (!ok) {
    error = std::string("bad fault value \"") + text + "\"";
    return false;
  }
  f.function = static_cast<uint8_t>(v[0]);
  o.faults.push_back(f);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  // Values start at 1 and stay clear of the '?' that getopt_long returns for an error. A new
  // option needs a value here, a row in longOptions, a case in the switch and a line in kUsage.
  enum {
    kFixture = 1,
    kPort,
    kLevel,
    kDump,
    kLog,
    kFault,
    kShort,
    kBad,
    kCut,
    kClose,
    kCloseAfter,
    kDelay,
    kVerbose,
    kQuiet,
    kHelp
  };
  static const option longOptions[] = {{"fixture", required_argument, nullptr, kFixture},
                                       {"port", required_argument, nullptr, kPort},
                                       {"level", required_argument, nullptr, kLevel},
                                       {"dump", required_argument, nullptr, kDump},
                                       {"request-log", required_argument, nullptr, kLog},
                                       {"fault", required_argument, nullptr, kFault},
                                       {"short-reply", required_argument, nullptr, kShort},
                                       {"bad-length", required_argument, nullptr, kBad},
                                       {"cut-reply", required_argument, nullptr, kCut},
                                       {"close", required_argument, nullptr, kClose},
                                       {"close-after", required_argument, nullptr, kCloseAfter},
                                       {"delay", required_argument, nullptr, kDelay},
                                       {"verbose", no_argument, nullptr, kVerbose},
                                       {"quiet", no_argument, nullptr, kQuiet},
                                       {"help", no_argument, nullptr, kHelp},
                                       {nullptr, 0, nullptr, 0}};
  // getopt keeps its position in a global, so it is reset for a fresh parse; opterr = 0 keeps it
  // from printing messages of its own, as errors are returned in error.
  optind = 1;
  opterr = 0;
  int c;
  uint32_t v = 0;
  while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
    switch (c) {
      case kFixture:
        o.fixture = optarg;
        break;
      case kPort:
        if (!Number(optarg, 65535, v))
          return error = "bad port \"" + std::string(optarg) + "\"", false;
        o.port = static_cast<int>(v);
        break;
      case kLevel:
        // Number enforces the upper limit of 4 and the second test the lower limit of 3.
        if (!Number(optarg, 4, v) || v < 3) return error = "level must be 3 or 4", false;
        o.level = static_cast<int>(v);
        break;
      case kDump:
        o.dumpPath = optarg;
        break;
      case kLog:
        o.requestLogPath = optarg;
        break;
      case kFault:
        if (!Fault(optarg, FaultAction::kCode, o, error)) return false;
        break;
      case kShort:
        if (!Fault(optarg, FaultAction::kShortReply, o, error)) return false;
        break;
      case kBad:
        if (!Fault(optarg, FaultAction::kBadLength, o, error)) return false;
        break;
      case kCut:
        if (!Fault(optarg, FaultAction::kCutReply, o, error)) return false;
        break;
      case kClose:
        if (!Fault(optarg, FaultAction::kClose, o, error)) return false;
        break;
      case kCloseAfter:
        if (!Number(optarg, 0xFFFFFFFFul, o.closeAfter))
          return error = "bad --close-after value", false;
        break;
      case kDelay:
        if (!Fault(optarg, FaultAction::kDelay, o, error)) return false;
        break;
      case kVerbose:
        o.verbose = true;
        break;
      case kQuiet:
        o.quiet = true;
        break;
      case kHelp:
        o.help = true;
        // Returns at once, so help works without --fixture and later arguments are not examined.
        return true;
      default:
        error =
            std::string("unknown option ") + (optind > 0 && optind <= argc ? argv[optind - 1] : "");
        return false;
    }
  }
  if (optind < argc) return error = std::string("unexpected argument ") + argv[optind], false;
  // Tested after the loop because the options may come in any order.
  if (o.fixture.empty()) return error = "--fixture is required", false;
  return true;
}

}  // namespace standin
