// The catalog store's dictionary and deadlock rule over a real transactional environment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CatalogStore.h"
#include "Harness.h"
#include "KRVO10CatalogDB.h"
#include "QelBatch.h"

namespace {

class OpenStore : public ::testing::Test {
 protected:
  // The order matters: the table is described first, DBOpen then opens its databases, and only
  // after that can Associate link them by their positions 0 to 7. A failed assertion here skips
  // the test body.
  void SetUp() override {
    QelBatch_Init(&batch);
    batch.flags |= QELBATCH_QUIET;
    KRVO10Catalog_Table(table);
    environment = DBOpen(&batch, home.path().c_str(), table, kKRVO10CatalogTableSize, 0);
    ASSERT_NE(environment, nullptr);
    ASSERT_EQ(LibKRVO10Catalog_Associate(table, 0, 1, 2, 3, 4, 5, 6, 7), 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no environment to close. Closing
    // here, before the members are destroyed, keeps the home folder in place until the databases
    // are shut.
    if (environment != nullptr) DBClose(&batch, environment, table, kKRVO10CatalogTableSize);
  }
  // Returns the number of a text, with 0 meaning that it has none. The length is passed along, so
  // the text is not measured by a terminator.
  uint32_t Lookup(const std::string& text, int insert) {
    return LibKRVO10Dictionary_Lookup(environment, table[0].db, table[1].db, text.data(),
                                      text.size(), insert);
  }

  vtest::TempDir home;
  CatalogStore store{home.path()};
  QelBatchControl batch;
  QelDBEntry table[kKRVO10CatalogTableSize];
  DB_ENV* environment = nullptr;
};

}  // namespace

TEST_F(OpenStore, DictionaryNumbersEachTextOnce) {
  EXPECT_EQ(Lookup("hostA", 0), 0u);  // unknown, not inserted
  // Numbers start at 1, which leaves 0 free as the answer for no entry. Inserting a known text
  // returns its old number, and empty text gets none even with insert set.
  EXPECT_EQ(Lookup("hostA", 1), 1u);
  EXPECT_EQ(Lookup("hostB", 1), 2u);
  EXPECT_EQ(Lookup("hostA", 1), 1u);
  EXPECT_EQ(Lookup("hostB", 0), 2u);
  EXPECT_EQ(Lookup("", 1), 0u);
  EXPECT_EQ(Lookup("host", 0), 0u);  // a prefix is another text
}

TEST_F(OpenStore, ReverseLookupCopiesAtMostTheBufferSize) {
  ASSERT_EQ(Lookup("client-name", 1), 1u);
  char buffer[32];
  // Filled with a non-zero byte so that the terminator found afterwards must have been written by
  // the call.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(LibKRVO10Dictionary_ReverseLookup(environment, table[0].db, 1, buffer, sizeof buffer),
            1);
  EXPECT_STREQ(buffer, "client-name");
  char small[6];
  EXPECT_EQ(LibKRVO10Dictionary_ReverseLookup(environment, table[0].db, 1, small, sizeof small), 1);
  // The name has 11 characters and the buffer 6, so a cut result still returns 1 and must be read
  // by its size, not as a C string.
  EXPECT_EQ(std::string(small, sizeof small), "client");  // full: no terminator
  // An unknown number empties the buffer, so a caller that ignores the result sees no stale name.
  // A size of 0 also returns 0, even for a number that exists.
  EXPECT_EQ(LibKRVO10Dictionary_ReverseLookup(environment, table[0].db, 7, buffer, sizeof buffer),
            0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(LibKRVO10Dictionary_ReverseLookup(environment, table[0].db, 1, buffer, 0), 0);
}

TEST_F(OpenStore, FormatCatalogKeyNamesTheClient) {
  const std::string longName(300, 'n');
  ASSERT_EQ(Lookup("hostA", 1), 1u);
  ASSERT_EQ(Lookup(longName, 1), 2u);
  // The pool name ends at its first zero byte or after four characters, the time is printed
  // signed, and the client name is cut to 256 characters. A client number without an entry leaves
  // its place empty, as in C001::7, so the key keeps its three parts.
  struct Case {
    KRVO10CatalogImageKey key;
    std::string text;
  } cases[] = {
      {{{'C', '0', '0', '1'}, 1609459200, 1}, "C001:hostA:1609459200"},
      {{{'C', '2', 0, 0}, -1, 1}, "C2:hostA:-1"},
      {{{'C', '0', '0', '1'}, 7, 2}, "C001:" + longName.substr(0, 256) + ":7"},
      {{{'C', '0', '0', '1'}, 7, 9}, "C001::7"},
      {{{'C', '0', '0', '1'}, 7, 0}, "C001::7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LibKRVO10Catalog_FormatCatalogKey(environment, table[0].db, c.key), c.text);
}

TEST(QelDB, DeadlockCheck) {
  // Of the codes tried, the deadlock alone gives 1; DB_NOTFOUND is an ordinary answer and must not
  // be taken for one. The last argument makes no difference here, and no environment is needed.
  EXPECT_EQ(DBDLCheck(nullptr, 0, 1), 0);
  EXPECT_EQ(DBDLCheck(nullptr, DB_NOTFOUND, 1), 0);
  EXPECT_EQ(DBDLCheck(nullptr, DB_LOCK_DEADLOCK, 0), 1);
  EXPECT_EQ(DBDLCheck(nullptr, DB_LOCK_DEADLOCK, 5), 1);
}
