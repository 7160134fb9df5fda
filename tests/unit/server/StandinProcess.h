// Starts vellamorn-standin for a test, on a free port, with a fixture and options.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Harness.h"
#include "RawClient.h"

class Standin {
 public:
  explicit Standin(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                   const std::string& fixture = vtest::FixturePath("standin-basic.cfg")) {
    vtest::RunOptions o;
    o.args = {"--fixture", fixture, "--port", "0", "--quiet"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = std::move(env);
    o.unsetEnv = {"KRVOLINKKEY", "KRVOLINKKEYFILE"};
    for (const auto& [k, v] : o.env) std::erase(o.unsetEnv, k);
    started_ = server_.Start(vtest::BinPath("vellamorn-standin"), o);
  }
  bool started() const { return started_; }
  int port() const { return server_.port(); }
  int Stop() { return server_.Stop(); }
  vtest::BackgroundProcess& process() { return server_.process(); }

  // A connection that has logged on as batch.
  std::unique_ptr<rawclient::Client> LoggedOn(const std::string& user = "batch",
                                              const std::string& password = "secret") {
    auto c = std::make_unique<rawclient::Client>(port());
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->Logon(user, password).code, 0);
    return c;
  }

 private:
  vtest::ServerProcess server_;
  bool started_ = false;
};
