/*
 * Drives the database check item through real ODBC drivers and compares the status and description
 * each check cycle leaves behind. Driver-dependent tests find their driver by registered name or
 * by library path, and skip when neither is installed. A SQLite file database covers statement
 * handling and connection errors. A local PostgreSQL server covers login, failing statements and
 * the closing of connections, and a server that never answers bounds the login timeout. One test
 * checks how the item stores its connection string and statement, and QueryNumber opens a separate
 * connection to inspect what the checks left behind.
 */
#include <gtest/gtest.h>
#include <glob.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <string>
#include <thread>

#include "CheckTestKit.h"
#include "PostgresPeer.h"
#include "ScriptedServer.h"
#include "TempDataFolder.h"
#include "UnitdbMonitorItem.h"

namespace {

// The driver by its registered name, or by its library when the driver list
// of this machine lacks it; empty when neither exists.
std::string OdbcDriver(const std::string& name, const std::string& library) {
  // A throwaway ODBC 3 environment, used only to list the installed drivers.
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR description[256], attributes[1024];
  SQLSMALLINT dl, al;
  bool found = false;
  // SQLDrivers walks the list, first with SQL_FETCH_FIRST and then with SQL_FETCH_NEXT, until it
  // stops succeeding. Each entry's description is the driver's registered name.
  for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(SQLDrivers(env, dir, description, sizeof description, &dl, attributes, sizeof attributes, &al));
       dir = SQL_FETCH_NEXT)
    found = found || name == reinterpret_cast<char*>(description);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (found) return name;
  glob_t g{};
  std::string path;
  if (::glob(("/usr/lib/*/odbc/" + library).c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) path = g.gl_pathv[0];
  ::globfree(&g);
  return path;
}

// Host carries the ODBC connection string and SQLStr the statement; each call runs one check cycle
// on a fresh item.
CheckResult RunCheck(const std::string& connection, const std::string& sql) {
  TdbMonitorItem item;
  item.Host = connection;
  item.SQLStr = sql;
  return RunCheckResult(item);
}

// One scalar through a connection of the test's own.
long QueryNumber(const std::string& connection, const std::string& sql) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  // Stays -1 when connecting, running, fetching or reading the first column fails, a value no
  // count can have.
  long value = -1;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // SQL_DRIVER_NOPROMPT makes the connect fail instead of asking for missing attributes.
  if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                                     SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    // Only the first column of the first row is read, as a 32-bit signed integer.
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(stmt)) && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &v, 0, &ind)))
      value = v;
    // The statement handle exists only after a successful connect, so it is freed inside this
    // branch.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return value;
}

TEST(DbItem, SQLiteStatements) {
  const std::string driver = OdbcDriver("SQLite3", "libsqlite3odbc.so");
  if (driver.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  // The busy timeout is in the connection string, so every check in this test opens the same
  // check.sqlite under the folder's root with it.
  TempDataFolder folder;
  // A short busy timeout: a connection left open would lock the next check out.
  const std::string db = "Driver=" + driver + ";Database=" + folder.Root() + "check.sqlite;Timeout=1000";

  // The cases run in order against the same file, and each depends on the tables and rows left by
  // the ones before it. BEGIN IMMEDIATE takes the write lock, so the INSERT after it succeeds only
  // if the earlier check's connection, and with it that transaction, has gone. Empty or blank
  // statements still report OK.
  struct Case {
    std::string sql;
    uint8_t status;
    std::string description;
  } cases[] = {
      {"", StatusOK, "Database Check OK"},
      // Sent as it is, the control character would be a syntax error.
      {std::string(" \r\n\x01\t "), StatusOK, "Database Check OK"},
      {"CREATE TABLE t (x INTEGER)", StatusOK, "Database Check OK"},
      {"INSERT INTO t VALUES (1), (2)", StatusOK, "Database Check OK"},
      {"BEGIN IMMEDIATE", StatusOK, "Database Check OK"},
      {"INSERT INTO t VALUES (3)", StatusOK, "Database Check OK"},
      {"SELECT * FROM t WHERE x > 5", StatusOK, "Database Check OK"},
      {"SELECT * FROM t", StatusOK, "Database Check OK"},
      {"DELETE FROM t WHERE x > 5", StatusOK, "Database Check OK"},
      {"\r\nSELECT x\r\nFROM t\r\n", StatusOK, "Database Check OK"},
      {"SELECT * FROM missing", StatusError,
       "The SQL statement failed: [SQLite]no such table: missing (1) (SQLSTATE HY000)"},
      {"SELEKT 1", StatusError, "The SQL statement failed: [SQLite]near \"SELEKT\": syntax error (1) (SQLSTATE HY000)"},
  };
  for (const auto& c : cases) {
    const CheckResult r = RunCheck(db, c.sql);
    EXPECT_EQ(r.Info.Status, c.status) << c.sql;
    EXPECT_EQ(r.Info.Description, c.description) << c.sql;
  }
  // Rows 1 and 2 from the first INSERT and row 3 from the second give 3; any INSERT run twice
  // would give more.
  EXPECT_EQ(QueryNumber(db, "SELECT count(*) FROM t"), 3) << "the statement runs exactly once per check";

  // Connection failures come back with the driver manager's message and SQLSTATE, and an empty
  // connection string fails like an unknown DSN.
  struct BadConnection {
    std::string connection, description;
  } bad[] = {
      {"Driver=NoSuchDriver;Database=x",
       "Cannot connect to the database: [unixODBC][Driver Manager]Can't open lib 'NoSuchDriver' : file not found "
       "(SQLSTATE 01000)"},
      {"DSN=NoSuchSource",
       "Cannot connect to the database: [unixODBC][Driver Manager]Data source name not found and no default driver "
       "specified (SQLSTATE IM002)"},
      {"", "Cannot connect to the database: [unixODBC][Driver Manager]Data source name not found and no default "
           "driver specified (SQLSTATE IM002)"},
  };
  // The statement is valid, so the error must come from connecting.
  for (const auto& c : bad) {
    const CheckResult r = RunCheck(c.connection, "SELECT 1");
    EXPECT_EQ(r.Info.Status, StatusError) << c.connection;
    EXPECT_EQ(r.Info.Description, c.description) << c.connection;
  }
}

// Saves an item, then reads the raw file to show that neither the password nor the user name of
// the connection string appears in it, so the whole string is stored protected.
TEST(DbItem, ConnectionStringIsStoredProtected) {
  TempDataFolder folder;
  const std::string secret = "Driver=PostgreSQL Unicode;Server=127.0.0.1;Uid=monitor;Pwd=s3cret-Pa55";
  TdbMonitorItem item;
  item.Name = "db";
  item.Host = secret;
  item.SQLStr = "SELECT 1\r\nFROM t";
  item.SQLKeyword = "some text";
  item.SaveToIni(ItemStore());

  const std::string file = ReadFileText(ItemStore().FileName());
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  EXPECT_EQ(file.find("monitor"), std::string::npos);
  // The statement's CR LF is stored as the multi-line marker, keeping the value on one line.
  EXPECT_NE(file.find("SQLStr=SELECT 1[ReturnString]FROM t"), std::string::npos);
  // The item's type is saved alongside its fields as ServiceType.
  EXPECT_EQ(ItemStore().ReadInteger("db", "ServiceType", -1), 7);

  // Reopening builds new stores from the data folder's files, so the load below reads what reached
  // the file.
  OpenStores();
  TdbMonitorItem loaded;
  loaded.Name = "db";
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.Host, secret);
  EXPECT_EQ(loaded.SQLStr, "SELECT 1\r\nFROM t");
  EXPECT_EQ(loaded.SQLKeyword, "some text");

  // A plain connection string from an older file still loads.
  ItemStore().WriteString("db", "Host", "DSN=old");
  // WriteString stored this text unprotected, and LoadFromIni still returns it unchanged.
  loaded.LoadFromIni(ItemStore());
  EXPECT_EQ(loaded.Host, "DSN=old");
}

TEST(DbItem, PostgreSQLLoginStatementsAndClosedConnections) {
  const std::string driver = OdbcDriver("PostgreSQL Unicode", "psqlodbcw.so");
  if (driver.empty()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
  std::string why;
  // Start yields null and puts the reason in why when no server can be run, and the test then
  // skips.
  auto server = PostgresPeer::Start("Right-Pw1", why);
  if (!server) GTEST_SKIP() << why;
  // The cases share this base and differ only in the Pwd attribute.
  const std::string base =
      "Driver=" + driver + ";Server=127.0.0.1;Port=" + std::to_string(server->Port()) + ";Database=postgres;Uid=postgres;";
  const std::string good = base + "Pwd=Right-Pw1";

  struct Case {
    std::string connection, sql;
    uint8_t status;
    std::string descriptionPart;
  } cases[] = {
      {good, "", StatusOK, "Database Check OK"},
      {good, "CREATE TABLE t (x integer)", StatusOK, "Database Check OK"},
      {good, "SELECT * FROM t", StatusOK, "Database Check OK"},
      {good, "SELECT * FROM missing", StatusError, "relation \"missing\" does not exist"},
      {base + "Pwd=wrong", "SELECT 1", StatusError, "password authentication failed for user \"postgres\""},
  };
  // Descriptions are matched by a part because server messages carry more text. None may echo the
  // password from the connection string.
  for (const auto& c : cases) {
    const CheckResult r = RunCheck(c.connection, c.sql);
    EXPECT_EQ(r.Info.Status, c.status) << c.sql;
    EXPECT_NE(r.Info.Description.find(c.descriptionPart), std::string::npos) << r.Info.Description;
    EXPECT_EQ(r.Info.Description.find("Right-Pw1"), std::string::npos);
  }

  // No check leaves its connection behind.
  for (int i = 0; i < 5; ++i) RunCheck(good, "SELECT 1");
  // Counts client sessions other than the one asking; pg_backend_pid() excludes QueryNumber's own
  // connection.
  const std::string others =
      "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()";
  long open = -1;
  // Polls up to 100 times, 50 ms apart, about 5 s in all, since a disconnected session can stay
  // listed in pg_stat_activity briefly.
  for (int i = 0; i < 100 && open != 0; ++i) {
    open = QueryNumber(good, others);
    if (open != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(open, 0);
}

TEST(DbItem, StalledServerEndsWithTheLoginTimeout) {
  const std::string driver = OdbcDriver("PostgreSQL Unicode", "psqlodbcw.so");
  if (driver.empty()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
  // Accepts and never answers; gives up itself after 30 s so that a check
  // without a timeout fails instead of hanging the test.
  ScriptedServer stalled([](ScriptedConnection& c) { c.ReadSome(std::chrono::seconds(30)); });
  // Port and credentials point at the stalled server, so the login itself must run into the item's
  // login timeout.
  const CheckResult r = RunCheck("Driver=" + driver + ";Server=127.0.0.1;Port=" + std::to_string(stalled.Port()) +
                                     ";Database=postgres;Uid=u;Pwd=p",
                                 "SELECT 1");
  EXPECT_EQ(r.Info.Status, StatusError);
  EXPECT_NE(r.Info.Description.find("timeout expired"), std::string::npos) << r.Info.Description;
  // The cycle may end neither before the login timeout nor more than 10% after it. For example, a
  // 15 s timeout allows 15000 to 16500 ms.
  EXPECT_GE(r.Elapsed, std::chrono::seconds(kDbLoginTimeoutSeconds));
  EXPECT_LE(r.Elapsed, std::chrono::milliseconds(kDbLoginTimeoutSeconds * 1100));
}

}  // namespace
