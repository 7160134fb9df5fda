// The stand-in for its own tests: the options under test given as they are, without the link
// key settings, and a raw connection that has logged on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RawClient.h"
#include "Standin.h"

class Standin : public vtest::Standin {
 public:
  explicit Standin(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                   const std::string& fixture = vtest::FixturePath("standin-basic.cfg")) {
    vtest::StandinOptions o;
    o.arguments = std::move(args);
    o.env = std::move(env);
    o.unsetEnv = {"KRVOLINKKEY", "KRVOLINKKEYFILE"};
    for (const auto& [k, v] : o.env) std::erase(o.unsetEnv, k);
    o.requestLog = false;
    started_ = Start(fixture, o);
  }
  bool started() const { return started_; }

  // A connection that has logged on as batch.
  std::unique_ptr<rawclient::Client> LoggedOn(const std::string& user = "batch",
                                              const std::string& password = "secret") {
    auto c = std::make_unique<rawclient::Client>(port());
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->Logon(user, password).code, 0);
    return c;
  }

 private:
  bool started_ = false;
};
