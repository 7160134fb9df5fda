// Data-model tests against the stand-in: a session logged on to it whose messages are
// captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../unit/model/ModelTestLog.h"
#include "KRVO10API.h"
#include "Standin.h"

// A session logged on to the stand-in as batch, its messages captured.
class ModelSession {
 public:
  ModelSession() { KRVO10API_Init(&api); }
  ~ModelSession() { api.Term(); }
  ModelSession(const ModelSession&) = delete;
  ModelSession& operator=(const ModelSession&) = delete;

  bool Open(vtest::Standin& standin) {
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
    standin = std::make_unique<vtest::Standin>();
    session = std::make_unique<ModelSession>();
    ASSERT_TRUE(standin->Start("model-vault.cfg", extra));
    ASSERT_TRUE(session->Open(*standin));
  }

  std::unique_ptr<vtest::Standin> standin;
  std::unique_ptr<ModelSession> session;
};

// Text of a fixed-width field of request data.
inline std::string Field(const std::string& data, size_t offset, size_t width) {
  std::string text = data.substr(offset, width);
  return text.substr(0, text.find('\0'));
}
