// The stand-in's request service: the state behind one lock, the handlers, the fault rules,
// the request log and the dump. Every request of every connection goes through Handle.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StandinHandlers.h"

namespace standin {

struct ServiceOptions {
  std::string dumpPath;        // empty: no dump
  std::string requestLogPath;  // empty: no request log
};

// What the connection does with the reply besides sending it.
struct Outcome {
  Reply reply;
  bool fault = false;  // a transport fault applies
  FaultAction action = FaultAction::kCode;
  uint32_t bytes = 0;         // kCutReply
  uint32_t milliseconds = 0;  // kDelay
};

class Service {
 public:
  Service(State state, ServiceOptions options);
  bool Open(std::string& error);

  Outcome Handle(Session& session, const RequestHeader& header, const Bytes& data);
  // Records a request that could not be decoded (answered with code by the connection).
  void LogUndecoded(const RequestHeader& header, uint8_t code);
  // Writes the dump now (at exit); true when there is none to write.
  bool Dump(std::string& error);

  uint8_t level() const { return level_; }
  uint32_t closeAfterRequests() const { return closeAfter_; }

 private:
  struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  bool MatchFault(uint8_t function, const Bytes& data, FaultRule& rule);
  void LogRequest(const RequestHeader& header, const Bytes& data, uint8_t code);

  std::mutex mutex_;
  State state_;
  ServiceOptions options_;
  uint8_t level_;
  uint32_t closeAfter_;
  std::vector<uint32_t> faultSeen_, faultFired_;
  std::unique_ptr<FILE, FileClose> requestLog_;
};

}  // namespace standin
