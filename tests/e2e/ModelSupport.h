// Data-model tests against the stand-in: a server started on a fixture with its request log,
// and a logged-on session whose messages are captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/model/ModelTestLog.h"
#include "Harness.h"
#include "KRVO10API.h"

// One line of the stand-in's request log.
struct LoggedRequest {
  unsigned function = 0;
  uint32_t flags = 0;
  uint32_t argument = 0;
  unsigned rc = 0;
  std::string data;  // the request data's bytes
};

class ModelStandin {
 public:
  // Starts the stand-in on the fixture, with extra fixture text (for example a faults section)
  // appended to a copy of it.
  bool Start(const std::string& fixture, const std::string& extra = "",
             const std::vector<std::string>& arguments = {}) {
    std::string path = vtest::FixturePath(fixture);
    if (!extra.empty()) {
      path = dir_.File("fixture.cfg");
      vtest::WriteFile(path, vtest::ReadFile(vtest::FixturePath(fixture)) + "\n" + extra + "\n");
    }
    requestLog_ = dir_.File("requests.log");
    vtest::RunOptions options;
    options.args = {"--fixture", path, "--port", "0", "--request-log", requestLog_, "--quiet"};
    options.args.insert(options.args.end(), arguments.begin(), arguments.end());
    return server_.Start(vtest::BinPath("vellamorn-standin"), options);
  }

  int port() const { return server_.port(); }

  std::vector<LoggedRequest> Requests() const {
    std::vector<LoggedRequest> requests;
    std::istringstream lines(vtest::ReadFile(requestLog_));
    std::string line;
    while (std::getline(lines, line)) {
      LoggedRequest r;
      std::istringstream fields(line);
      std::string field;
      while (fields >> field) {
        const size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
        if (name == "function") r.function = static_cast<unsigned>(std::stoul(value));
        if (name == "flags") r.flags = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        if (name == "argument") r.argument = static_cast<uint32_t>(std::stoul(value));
        if (name == "rc") r.rc = static_cast<unsigned>(std::stoul(value));
        if (name == "data") {
          // Masked password bytes ("xx") read as zero.
          for (size_t i = 0; i + 1 < value.size(); i += 2) {
            r.data.push_back(
                static_cast<char>(std::strtoul(value.substr(i, 2).c_str(), nullptr, 16)));
          }
        }
      }
      requests.push_back(r);
    }
    return requests;
  }

  // The requests of one function sent since the last Mark.
  std::vector<LoggedRequest> Sent(unsigned function) const {
    std::vector<LoggedRequest> all = Requests(), picked;
    for (size_t i = mark_; i < all.size(); ++i) {
      if (all[i].function == function) picked.push_back(all[i]);
    }
    return picked;
  }
  // Every request sent since the last Mark.
  size_t SentCount() const { return Requests().size() - mark_; }
  void Mark() { mark_ = Requests().size(); }

 private:
  vtest::TempDir dir_;
  vtest::ServerProcess server_;
  std::string requestLog_;
  size_t mark_ = 0;
};

// A session logged on to the stand-in as batch, its messages captured.
class ModelSession {
 public:
  ModelSession() { KRVO10API_Init(&api); }
  ~ModelSession() { api.Term(); }
  ModelSession(const ModelSession&) = delete;
  ModelSession& operator=(const ModelSession&) = delete;

  bool Open(ModelStandin& standin) {
    api.batch = &log.batch;
    const std::string port = std::to_string(standin.port());
    if (api.Connect("127.0.0.1", port.c_str()) != 0) return false;
    if (api.Logon("batch", "secret", 0, nullptr) != 0) return false;
    log.Take();
    standin.Mark();
    return true;
  }

  CapturedLog log;
  KRVO10API api;
};

// A test on the model fixture: a fresh stand-in and session, restarted with extra fixture text
// by Start.
class ModelStandinTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void Start(const std::string& extra) {
    standin = std::make_unique<ModelStandin>();
    session = std::make_unique<ModelSession>();
    ASSERT_TRUE(standin->Start("model-vault.cfg", extra));
    ASSERT_TRUE(session->Open(*standin));
  }

  std::unique_ptr<ModelStandin> standin;
  std::unique_ptr<ModelSession> session;
};

// Text of a fixed-width field of request data.
inline std::string Field(const std::string& data, size_t offset, size_t width) {
  std::string text = data.substr(offset, width);
  return text.substr(0, text.find('\0'));
}
