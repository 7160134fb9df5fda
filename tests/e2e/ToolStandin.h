// A stand-in started for one tool test, with its dump and request log, and the tool run
// against it as user batch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"

struct ToolStandin {
  vtest::TempDir dir;
  vtest::ServerProcess server;
  std::string dump = dir.File("state.cfg");
  std::string requests = dir.File("requests.log");

  // fixture: a path; extra: more stand-in options.
  explicit ToolStandin(const std::string& fixture, const std::vector<std::string>& extra = {}) {
    vtest::RunOptions o;
    o.args = {"--fixture", fixture, "--port", "0", "--dump", dump, "--request-log", requests,
              "--quiet"};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(server.Start(vtest::BinPath("vellamorn-standin"), o));
  }
  // Runs program with "-S batch:-password@..." before the options, in the stand-in's directory.
  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& options,
                       const std::string& input = "", const std::string& password = "secret") {
    vtest::RunOptions o;
    o.args = {"-S", "batch:-" + password + "@127.0.0.1:" + std::to_string(server.port())};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.stdinData = input;
    o.cwd = dir.path();
    o.env = {{"TMPDIR", dir.path()}};
    o.unsetEnv = {"KRVOSERVERPROXY", "KRVOSTDERRDIR", "KRVOSLACKURL"};
    return vtest::RunProgram(program, o);
  }
};
