// The truncate fault: a well-framed successful reply that carries fewer data bytes.
#include "StandinProcess.h"

using rawclient::Answer;
using rawclient::Bytes;
using rawclient::Key;

TEST(StandinTruncate, ReplyKeepsItsFramingWithFewerDataBytes) {
  vtest::TempDir dir;
  vtest::WriteFile(
      dir.File("f.cfg"),
      vtest::ReadFile(vtest::FixturePath("standin-basic.cfg")) +
          "faults = ( { function = 38; action = \"truncate\"; bytes = 40; times = 1; } );\n");
  Standin s({"--dump", dir.File("dump.cfg")}, {}, dir.File("f.cfg"));
  ASSERT_TRUE(s.started());
  auto c = s.LoggedOn();
  Answer a = c->Call(38, Key("C001", "LTO5", "VOL001"));
  ASSERT_TRUE(a.received);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.dataLength, 40u);
  EXPECT_EQ(a.data.size(), 40u);
  // Once only; the connection goes on.
  a = c->Call(38, Key("C001", "LTO5", "VOL001"));
  EXPECT_EQ(a.data.size(), 120u);
  EXPECT_NE(vtest::ReadFile(dir.File("dump.cfg")).find("action = \"truncate\""), std::string::npos);
}
