/*
 * Pins the texts and numbers that belong to function, program and return codes. Most tests walk a
 * local table of code and expected text and pass each code to the lookup under test, printing the
 * code when a row differs. The rows mix defined codes with gaps and values past the range, so the
 * fallback texts are covered too. A last test covers the forms that write into a caller's buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "KRVO10Error.h"
#include "KRVO10Function.h"
#include "KRVO10Program.h"

namespace {

// One row of expectation, shared by the function, program and return code tests.
struct Case {
  unsigned code;
  const char* text;
};

TEST(CodeTables, FunctionNames) {
  // Texts are compared letter for letter. Codes 41 and 51 share "List-Users", so a name does not
  // lead back to a single code. 66 and 67 are gaps between named codes; 0, 255 and 300 try the
  // outer ends.
  const Case cases[] = {
      {1, "Add-Customer"},
      {12, "Get-Volume"},
      {33, "Logon"},
      {40, "Ping"},
      {41, "List-Users"},
      {51, "List-Users"},
      {58, "List Tracking"},
      {65, "Update-Pool"},
      {66, "Unknown Function"},
      {67, "Unknown Function"},
      {68, "List-PoolMatches"},
      {123, "Delete-CleintPool"},
      {140, "Rename-Volome"},
      {159, "List-AttributeHIstory"},
      {165, "List-CatalogeByID"},
      {178, "Inherit-Access"},
      {179, "Unknown Function"},
      {0, "Unknown Function"},
      {255, "Unknown Function"},
      {300, "Unknown Function"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KRVO10StrFunction(c.code), c.text) << c.code;
}

// The names the clients use stand for the wire numbers (written here from the server's list).
TEST(CodeTables, NamedCodesAreTheWireNumbers) {
  // Each row pairs a named constant with its number as a literal, so renumbering a constant fails
  // here even if client code still compiles.
  const unsigned functions[][2] = {
      {KRVO10Fn::ListCustomer, 3},
      {KRVO10Fn::ListMedia, 8},
      {KRVO10Fn::GetVolume, 12},
      {KRVO10Fn::ListVolume, 13},
      {KRVO10Fn::UpdateVolume, 15},
      {KRVO10Fn::Logon, 33},
      {KRVO10Fn::Ping, 40},
      {KRVO10Fn::ListUsers41, 41},
      {KRVO10Fn::ListUsers, 51},
      {KRVO10Fn::ResetPassword, 73},
      {KRVO10Fn::RegisterClient, 96},
      {KRVO10Fn::ListContainer, 108},
      {KRVO10Fn::DeleteClientPool, 123},
      {KRVO10Fn::GetVolumeExpiry, 177},
      {KRVO10Fn::InheritAccess, 178},
      {KRVO10Fn::ZoneSlotUsage, 181},
  };
  // Nothing more is printed on failure than the two numbers, so look the row up by the second one.
  for (const auto& f : functions) EXPECT_EQ(f[0], f[1]);
  EXPECT_STREQ(KRVO10StrFunction(KRVO10Fn::ZoneSlotUsage), "Unknown Function");  // it has no name
  const Case programs[] = {
      {kKRVO10ProgramBase, "Base API, caller unknown"},
      {kKRVO10ProgramExpireByDate, "KRVO10ExpireByDate"},
      {kKRVO10ProgramInventory, "KRVO10InventoryList"},
      {kKRVO10ProgramMoveDateList, "KRVO10ListMoveDate"},
      {kKRVO10ProgramAssignContainer, "KRVO10AssignContainer"},
      {kKRVO10ProgramPasswordReset, "KRVO10PasswordReset"},
      {kKRVO10ProgramClientSoftware200, "Client Software 200"},
  };
  // Runs in step with the rows above: entry i is the number of programs[i]. The loop is bounded by
  // programs alone, so a row added there without a number here would read past the end of this
  // array.
  const unsigned numbers[] = {0, 6, 17, 47, 51, 67, 200};
  for (size_t i = 0; i < std::size(programs); ++i) {
    EXPECT_EQ(programs[i].code, numbers[i]) << programs[i].text;
    // The program lookup returns a string object, so EXPECT_EQ compares its content; the function
    // and error lookups are compared as C strings and need EXPECT_STREQ.
    EXPECT_EQ(KRVO10StrProgram(programs[i].code), programs[i].text);
  }
}

TEST(CodeTables, ReturnCodeTexts) {
  const char* fallback = "Unknown Message. Perhaps your client needs upgrading!";
  const char* last =
      "Unknown Error. Perhaps your Client is older than the Server and needs upgrading";
  // Two fallbacks are told apart: gaps such as 51, 134 and 254 give the first, while 255 and 1000
  // give the second. Code 62 is defined with an empty text and so differs from the gap at 63.
  const Case cases[] = {
      {0, "Request OK"},
      {14, "Invalid argument length. Perhaps your client needs upgrading!"},
      {15, "Received failed"},
      {23, "Authorization failure"},
      {24, "Connection to server failed"},
      {25, "Send failed or timed-out"},
      {47, "An internal error has orrured"},
      {51, fallback},
      {62, ""},
      {63, fallback},
      {90, "Can not delete as a dependency remains. Remove Dependency to delete."},
      {104, "No update prerformed"},
      {108, fallback},
      {116, "User is not a member of 'Vellamorn Users' Active Directory Group"},
      {133, "Empty Filee"},
      {134, fallback},
      {254, fallback},
      {255, last},
      {1000, last},
  };
  for (const auto& c : cases) EXPECT_STREQ(KRVO10StrError(c.code), c.text) << c.code;
}

TEST(CodeTables, ProgramTexts) {
  EXPECT_EQ(KRVO10StrProgram(0), "Base API, caller unknown");
  EXPECT_EQ(KRVO10StrProgram(17), "KRVO10InventoryList");
  EXPECT_EQ(KRVO10StrProgram(45), "KRVO10ZoneList");
  EXPECT_EQ(KRVO10StrProgram(47), "KRVO10ListMoveDate");
  EXPECT_EQ(KRVO10StrProgram(67), "KRVO10PasswordReset");
  // For an undefined program the number becomes part of the text, unlike the fixed fallbacks of
  // the other two lookups.
  EXPECT_EQ(KRVO10StrProgram(7), "Undefined Program ID (7)");
  EXPECT_EQ(KRVO10StrProgram(201), "Undefined Program ID (201)");
  EXPECT_EQ(KRVO10StrProgram(300), "Undefined Program ID (300)");
  // Rows the table holds for other client software are defined, whatever their text.
  for (unsigned id : {1u, 3u, 11u, 23u, 33u, 50u, 64u, 69u, 200u})
    EXPECT_EQ(KRVO10StrProgram(id).find("Undefined"), std::string::npos) << id;
}

TEST(CodeTables, BufferFormsAreBounded) {
  // Room for seven characters and the closing zero: "Request OK" is cut to "Request", while "Ping"
  // fits whole.
  char text[8];
  EXPECT_STREQ(KRVO10StrError(0, text, sizeof text), "Request");
  EXPECT_STREQ(KRVO10StrFunction(40, text, sizeof text), "Ping");
  EXPECT_STREQ(KRVO10StrProgram(7, text, sizeof text), "Undefin");
}

}  // namespace
