/*
 * Runs each decoded request against the in-memory state and applies the configured fault rules to
 * it. Handle looks up the handler, checks the logon, matches a fault, runs the handler, dumps the
 * state if it changed and writes the request log. Faults that alter the code, the data or the
 * state are applied here, while the others are handed to the caller in the Outcome. One mutex
 * covers the state, the fault counters and the log, so requests are handled one at a time.
 */
#include "StandinService.h"

#include <chrono>
#include <ctime>

#include "StandinFixture.h"
#include "StandinLog.h"

namespace standin {
namespace {

// The volume identifier a request names, for fault rules limited to one volume.
std::string RequestVolume(uint8_t function, const Bytes& data) {
  switch (function) {
    case 11:
    case 12:
    case 14:
    case 15:
    case 38:
    case 85:
    case 86:
    case 177:
      // The volume is 10 characters at offset 8, so 18 bytes are needed. This runs before the
      // handler has checked the length; data that is too short gives an empty name, which matches
      // no rule that is limited to a volume.
      return data.size() >= 18 ? GetText(data.data() + 8, 10) : "";
    case 126:
      return data.size() >= 14 ? GetText(data.data() + 4, 10) : "";
    default:
      return "";
  }
}

}  // namespace

// The later members read state_ because the state parameter has already been moved from. The two
// counter vectors run parallel to state_.faults and share its indexes.
Service::Service(State state, ServiceOptions options)
    : state_(std::move(state)),
      options_(std::move(options)),
      level_(static_cast<uint8_t>(state_.server.level)),
      closeAfter_(state_.server.closeAfterRequests),
      faultSeen_(state_.faults.size(), 0),
      faultFired_(state_.faults.size(), 0) {}

bool Service::Open(std::string& error) {
  if (!options_.requestLogPath.empty()) {
    requestLog_.reset(std::fopen(options_.requestLogPath.c_str(), "w"));
    if (!requestLog_) {
      error = "cannot open the request log " + options_.requestLogPath;
      return false;
    }
  }
  if (!options_.dumpPath.empty()) return DumpFixture(state_, options_.dumpPath, error);
  return true;
}

// Picks the first rule that is due, yet goes through all of them so that later rules keep
// counting. A function of 0 matches any request, and times of 0 sets no limit. The caller must
// hold the mutex.
bool Service::MatchFault(uint8_t function, const Bytes& data, FaultRule& rule) {
  bool applied = false;
  std::string volume;
  bool volumeKnown = false;
  for (size_t i = 0; i < state_.faults.size(); ++i) {
    const FaultRule& f = state_.faults[i];
    if (f.function && f.function != function) continue;
    if (!f.volume.empty()) {
      if (!volumeKnown) volume = RequestVolume(function, data), volumeKnown = true;
      if (volume != f.volume) continue;
    }
    // With after = 2 and times = 1, the first two matching requests pass, the third fires and
    // later ones pass again. A rule passed over because another applied uses up none of its times.
    if (++faultSeen_[i] <= f.after || applied) continue;
    if (f.times && faultFired_[i] >= f.times) continue;
    ++faultFired_[i];
    rule = f;
    applied = true;
  }
  return applied;
}

// Takes no lock itself: both callers already hold the mutex, which is not recursive.
void Service::LogRequest(const RequestHeader& h, const Bytes& data, uint8_t code) {
  if (!requestLog_) return;
  std::string hex = HexOf(data.data(), data.size());
  // Passwords and their digests never reach the log.
  auto mask = [&](size_t from, size_t to) {
    // from and to are byte offsets and each byte is two hex digits, so bytes 24 to 39 are digits
    // 48 to 79. The second bound copes with short data.
    for (size_t i = from * 2; i < to * 2 && i < hex.size(); ++i) hex[i] = 'x';
  };
  if (h.function == 33) mask(24, 40), mask(364, 620);
  if (h.function == 73) mask(16, 288);
  std::fprintf(requestLog_.get(), "function=%u flags=0x%08x argument=%u length=%zu rc=%u data=%s\n",
               h.function, h.flags, h.argument, data.size(), code, hex.c_str());
  std::fflush(requestLog_.get());
}

void Service::LogUndecoded(const RequestHeader& h, uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogRequest(h, {}, code);
}

Outcome Service::Handle(Session& session, const RequestHeader& header, const Bytes& data) {
  auto start = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  Outcome out;
  Reply& reply = out.reply;
  Handler handler = FindHandler(header.function);
  FaultRule rule;
  if (!handler) {
    reply.code = kUnknownCommand;
  } else if (!session.loggedOn && !AllowedBeforeLogon(header.function)) {
    reply.code = kNotLoggedOn;
  } else {
    // Reached only by known functions that the session may use, so refused requests do not advance
    // the fault counters.
    bool faulted = MatchFault(header.function, data, rule);
    if (faulted && rule.action != FaultAction::kCode && rule.action != FaultAction::kTouch) {
      out.fault = true;
      out.action = rule.action;
      out.bytes = rule.bytes;
      out.milliseconds = rule.milliseconds;
    }
    // Without perform the handler is skipped and the state stays as it was. With perform the
    // handler runs, its changes are kept and only the code is replaced further down.
    if (faulted && rule.action == FaultAction::kCode && !rule.perform) {
      reply.code = rule.code;
    } else {
      Context ctx{state_, session, header, data, static_cast<uint32_t>(std::time(nullptr))};
      reply.code = handler(ctx, reply);
      if (reply.code != kOK) {
        // A refused request answers with its code alone.
        Reply refused;
        refused.code = reply.code;
        reply = std::move(refused);
      }
      if (faulted && rule.action == FaultAction::kCode) reply.code = rule.code;
      if (faulted && rule.action == FaultAction::kTouch && TouchVolume(state_, data, rule))
        ctx.changed = true;
      // A well-framed reply that carries fewer data bytes than its fields need.
      if (faulted && rule.action == FaultAction::kTruncate && reply.data.size() > rule.bytes)
        reply.data.resize(rule.bytes);
      // A failed dump is only logged; the change stays in memory and the client still gets its
      // normal reply.
      if (ctx.changed && !options_.dumpPath.empty()) {
        std::string error;
        if (!DumpFixture(state_, options_.dumpPath, error))
          Log(LogLevel::kError, "%s", error.c_str());
      }
    }
  }
  // Comes after the fault handling, so the log shows the code that is put in the reply.
  LogRequest(header, data, reply.code);
  reply.milliseconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
  return out;
}

bool Service::Dump(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.dumpPath.empty() || DumpFixture(state_, options_.dumpPath, error);
}

}  // namespace standin
