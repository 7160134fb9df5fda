// A stand-in started for one tool test, with its dump, and the tool run against it in the
// stand-in's directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Standin.h"

struct ToolStandin : vtest::Standin {
  // fixture: a path; arguments: more stand-in options; extra: text added to the fixture.
  explicit ToolStandin(const std::string& fixture, const std::vector<std::string>& arguments = {},
                       const std::string& extra = "") {
    vtest::StandinOptions options;
    options.extra = extra;
    options.arguments = arguments;
    options.dump = true;
    EXPECT_TRUE(Start(fixture, options));
  }
  // Runs program with "-S batch:-password@..." before the options, in the stand-in's directory.
  vtest::RunResult Run(const std::string& program, const std::vector<std::string>& options,
                       const std::string& input = "", const std::string& password = "secret") {
    vtest::RunOptions o;
    o.args = options;
    o.stdinData = input;
    o.cwd = dir();
    o.env = {{"TMPDIR", dir()}};
    vtest::RunAs as;
    as.password = password;
    return vtest::Standin::Run(program, o, as);
  }
};
