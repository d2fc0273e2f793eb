/*
 * Wraps the ODBC driver manager's C API. Each public call allocates its own environment, owned by
 * a unique_ptr whose deleter frees it, asks for ODBC 3 behaviour, and releases everything on
 * return or throw. The listing functions walk the driver manager's enumeration, starting with
 * SQL_FETCH_FIRST and then using SQL_FETCH_NEXT until a call stops succeeding. Connection strings
 * are built from key/value pairs, with values braced as needed, and the connection test turns the
 * driver's diagnostic records into the exception text.
 */
#include "OdbcCatalog.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <stdexcept>

namespace {

struct EnvDeleter {
  void operator()(void* env) const { SQLFreeHandle(SQL_HANDLE_ENV, env); }
};
using EnvHandle = std::unique_ptr<void, EnvDeleter>;

EnvHandle NewEnvironment() {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw std::runtime_error("Cannot start the ODBC driver manager");
  // The version must be set before a connection handle is allocated from this environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return EnvHandle(env);
}

// Joins the message text of each diagnostic record, numbered from 1, with "; " until SQLGetDiagRec
// stops succeeding. A message longer than the buffer comes back truncated, which still counts as
// success.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1;
       SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)); ++i) {
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<const char*>(message);
  }
  return text.empty() ? std::string("no details from the driver") : text;
}

// Example: " pass" is braced for its leading blank, "a;b" for the semicolon, and "abc" not at all.
bool NeedsBraces(const std::string& v) {
  if (v.empty()) return false;
  if (v.front() == ' ' || v.back() == ' ') return true;
  return v.find_first_of(";{}=") != std::string::npos;
}

}  // namespace

std::vector<std::string> ListOdbcDrivers() {
  std::vector<std::string> drivers;
  EnvHandle env = NewEnvironment();
  SQLCHAR description[512];
  SQLCHAR attributes[2048];
  SQLSMALLINT descLen = 0, attrLen = 0;
  // The first call restarts the enumeration; each later call returns the next driver until none is
  // left and the loop ends.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDrivers(env.get(), direction, description, sizeof description, &descLen, attributes,
                                  sizeof attributes, &attrLen))) {
    drivers.emplace_back(reinterpret_cast<const char*>(description));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

std::vector<TOdbcDataSource> ListOdbcDataSources() {
  std::vector<TOdbcDataSource> sources;
  EnvHandle env = NewEnvironment();
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR driver[512];
  SQLSMALLINT nameLen = 0, driverLen = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(
      SQLDataSources(env.get(), direction, name, sizeof name, &nameLen, driver, sizeof driver, &driverLen))) {
    sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(driver)});
    direction = SQL_FETCH_NEXT;
  }
  return sources;
}

// Example: "a}b;c" becomes "{a}}b;c}". Each inner "}" is doubled, so it is not read as the end of
// the value.
std::string QuoteConnectionValue(const std::string& value) {
  if (!NeedsBraces(value)) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::string BuildConnectionString(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string out;
  for (const auto& [key, value] : attributes) {
    // Every kept pair ends in ";". Example: {{"DSN","x"},{"UID",""}} gives "DSN=x;".
    if (value.empty()) continue;
    out += key + "=" + QuoteConnectionValue(value) + ";";
  }
  return out;
}

void TestOdbcConnection(const std::string& connectionString, int timeoutSeconds) {
  EnvHandle env = NewEnvironment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &dbc)))
    throw std::runtime_error("Cannot create an ODBC connection handle");
  // Declared after env, so it is destroyed first: the connection is freed before its environment
  // on every exit, including the throw below.
  std::unique_ptr<void, void (*)(void*)> dbcGuard(dbc, [](void* h) { SQLFreeHandle(SQL_HANDLE_DBC, h); });
  // For an integer attribute, ODBC takes the value itself in the pointer argument.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
  // SQLDriverConnect takes a non-const SQLCHAR*, so the text is copied into a string the call may
  // write.
  std::string text = connectionString;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  // Diagnostics are read from the connection handle while the guard still holds it.
  if (!SQL_SUCCEEDED(rc)) throw std::runtime_error("Connection failed: " + Diagnostics(SQL_HANDLE_DBC, dbc));
  SQLDisconnect(dbc);
}
