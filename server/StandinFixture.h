// Fixture files of the stand-in (libconfig syntax): loading them into a State and writing a
// State back in the same form. The format is described in server/README.md.
#pragma once

#include <string>

#include "StandinState.h"

namespace standin {

bool LoadFixture(const std::string& path, State& state, std::string& error);
bool LoadFixtureText(const std::string& text, State& state, std::string& error);
// Writes the state to path through a temporary file and a rename, so readers never see half.
bool DumpFixture(const State& state, const std::string& path, std::string& error);

}  // namespace standin
