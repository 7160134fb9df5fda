// The stand-in on the attribute vault with a logged-on session, in an environment without the
// settings that change scan-file keys and report formats.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "ModelSupport.h"

class ScanFileVault : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"KRVOSCANFILENOPARSE", "KRVOCANFILEUNQUALIFIED",
                             "KRVOUNQUALIFIEDVOLUME", "KRVOREPORTFORMAT"}) {
      unsetenv(name);
    }
    ASSERT_TRUE(standin.Start("attrs-vault.cfg"));
    ASSERT_TRUE(session.Open(standin));
  }

  vtest::Standin standin;
  ModelSession session;
};
