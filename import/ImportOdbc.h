// One ODBC session of the import engine: environment, connection and statement handles.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

struct QelImport;

class QelImportOdbc {
 public:
  explicit QelImportOdbc(QelImport& engine) : engine_(engine) {}
  ~QelImportOdbc();
  QelImportOdbc(const QelImportOdbc&) = delete;
  QelImportOdbc& operator=(const QelImportOdbc&) = delete;

  // Allocates an ODBC 3 environment; false when that fails.
  [[nodiscard]] bool Environment();
  // Environment, connection (login time-out 5 seconds) and SQLDriverConnect without prompting.
  // A failed connect logs "ODBC Connection Failed" with the diagnostics.
  [[nodiscard]] bool Connect(const std::string& connection);
  // Allocates the statement and runs sql; failure logs "SQL Error" with the diagnostics.
  [[nodiscard]] bool Execute(const std::string& sql);
  // SQLFetch: 1 a row, 0 no more rows, -1 an error (logged as "SQL Error").
  [[nodiscard]] int Fetch();

  enum class Column { Value, Null, Truncated, Failed };
  // Reads a column as character data into buffer (cleared first; room for size - 1
  // characters and the terminator). NULL reads as empty. Failed logs "SQLGetData Failed".
  Column Read(int column, char* buffer, size_t size);

  // Logs text (level 0) and the last diagnostic message of the handle (level 1).
  void Diagnostics(const char* text, SQLSMALLINT handleType, SQLHANDLE handle);

  SQLHENV environment() const { return environment_; }
  SQLHSTMT statement() const { return statement_; }

 private:
  QelImport& engine_;
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};
