/*
 * Wraps one ODBC session whose handles build on each other: Connect allocates the environment and
 * the connection, Execute adds the statement, and Fetch and Read then work on that statement row
 * by row. Each step needs the one before it to have succeeded. Failed calls report through the
 * engine's log, mostly by way of Diagnostics, and the destructor releases whatever had been set up
 * by then.
 */
#include "ImportOdbc.h"

#include <cstring>

#include "QelBatch.h"
#include "QelImport.h"

namespace {

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// True when the last call on the handle reported a truncated value (state 01004).
bool Truncated(SQLSMALLINT handleType, SQLHANDLE handle) {
  // Five characters of state and a terminator. Records are numbered from 1, and the loop ends when
  // the driver has no further one.
  SQLCHAR state[6] = {};
  for (SQLSMALLINT record = 1;; ++record) {
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(
            SQLGetDiagRec(handleType, handle, record, state, &native, nullptr, 0, &length))) {
      return false;
    }
    if (std::memcmp(state, "01004", 5) == 0) return true;
  }
}

}  // namespace

QelImportOdbc::~QelImportOdbc() {
  // Handles go in the reverse order of their creation, since ODBC refuses to free a connection
  // that is still connected or an environment that still has connections. The null checks let a
  // session that failed halfway be destroyed too.
  if (statement_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
  if (connected_) SQLDisconnect(connection_);
  if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

bool QelImportOdbc::Environment() {
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
    // Put back to null so that the destructor does not free a handle that was never allocated.
    environment_ = SQL_NULL_HENV;
    engine_.Log(QEL_ERROR, "Unable to allocate an ODBC environment");
    return false;
  }
  // The version has to be declared before a connection handle is allocated on the environment.
  SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return true;
}

bool QelImportOdbc::Connect(const std::string& connection) {
  if (!Environment()) return false;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_))) {
    connection_ = SQL_NULL_HDBC;
    Diagnostics("ODBC Connection Failed", SQL_HANDLE_ENV, environment_);
    return false;
  }
  // The login time-out acts only on a connection made afterwards, so it is set before
  // SQLDriverConnect.
  SQLSetConnectAttr(connection_, SQL_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnect(
      connection_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
      SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    Diagnostics("ODBC Connection Failed", SQL_HANDLE_DBC, connection_);
    return false;
  }
  connected_ = true;
  return true;
}

bool QelImportOdbc::Execute(const std::string& sql) {
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_))) {
    statement_ = SQL_NULL_HSTMT;
    Diagnostics("SQL Error", SQL_HANDLE_DBC, connection_);
    return false;
  }
  const SQLRETURN rc = SQLExecDirect(
      statement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // SQL_NO_DATA is what an update or delete that touches no rows returns, so it counts as success.
  if (!Succeeded(rc) && rc != SQL_NO_DATA) {
    Diagnostics("SQL Error", SQL_HANDLE_STMT, statement_);
    return false;
  }
  return true;
}

int QelImportOdbc::Fetch() {
  const SQLRETURN rc = SQLFetch(statement_);
  if (Succeeded(rc)) return 1;
  if (rc == SQL_NO_DATA) return 0;
  Diagnostics("SQL Error", SQL_HANDLE_STMT, statement_);
  return -1;
}

QelImportOdbc::Column QelImportOdbc::Read(int column, char* buffer, size_t size) {
  std::memset(buffer, 0, size);
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(statement_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer,
                                  static_cast<SQLLEN>(size), &indicator);
  if (!Succeeded(rc)) {
    // A failed call may have left part of a value behind; callers that go on after Failed rely on
    // finding an empty string.
    std::memset(buffer, 0, size);
    Diagnostics("SQLGetData Failed", SQL_HANDLE_STMT, statement_);
    return Column::Failed;
  }
  if (indicator == SQL_NULL_DATA) {
    std::memset(buffer, 0, size);
    return Column::Null;
  }
  // SQL_SUCCESS_WITH_INFO covers other warnings as well, so only state 01004 makes the value count
  // as truncated.
  if (rc == SQL_SUCCESS_WITH_INFO && Truncated(SQL_HANDLE_STMT, statement_))
    return Column::Truncated;
  return Column::Value;
}

void QelImportOdbc::Diagnostics(const char* text, SQLSMALLINT handleType, SQLHANDLE handle) {
  engine_.Log(QEL_ERROR, "%s", text);
  char last[512] = {};
  // Walks all records and keeps the last message. It must follow the failed call directly, because
  // the next call on the handle discards its records; with no record the logged message is empty.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetDiagRec(handleType, handle, record, nullptr, nullptr, message,
                                 sizeof message, &length))) {
      break;
    }
    std::memcpy(last, message, sizeof last);
    last[sizeof last - 1] = '\0';
  }
  engine_.Log(QEL_WARNING, "SQL Message: %s", last);
}
