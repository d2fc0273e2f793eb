#include "UnitdbMonitorItem.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

#include "TextUtils.h"

namespace {

// The diagnostic records of a handle, as one line: "message (SQLSTATE xxxxx); ...".
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    // Drivers break their messages into lines and indent them; the
    // description keeps them on one line.
    std::string line;
    for (const char* p = reinterpret_cast<const char*>(message); *p; ++p) {
      const bool blank = static_cast<unsigned char>(*p) <= ' ';
      if (!blank) line += *p;
      else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    line = TrimRight(line);
    if (!text.empty()) text += "; ";
    text += line + " (SQLSTATE " + reinterpret_cast<const char*>(state) + ")";
  }
  return text.empty() ? "no further information from the driver" : text;
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

}  // namespace

// One ODBC connection: environment and connection handles, made and
// connected by Open, disconnected and freed at the latest when destroyed.
// Nothing can fail before Open, so every failure reaches the check's result.
class TOdbcConnection {
 public:
  explicit TOdbcConnection(std::string connectionString) : connectionString_(std::move(connectionString)) {}

  ~TOdbcConnection() {
    Close();
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Never prompts: only what the connection string gives is used.
  void Open() {
    if (env_ == SQL_NULL_HENV) {
      if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        throw std::runtime_error("Cannot set up ODBC: no environment handle");
      }
      SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (dbc_ == SQL_NULL_HDBC) {
      if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        dbc_ = SQL_NULL_HDBC;
        throw std::runtime_error("Cannot set up ODBC: " + Diagnostics(SQL_HANDLE_ENV, env_));
      }
      SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kDbLoginTimeoutSeconds), 0);
    }
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr,
                                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString_.c_str())),
                                          SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) throw std::runtime_error("Cannot connect to the database: " + Diagnostics(SQL_HANDLE_DBC, dbc_));
    connected_ = true;
  }

  // Runs the statement once; whatever it returns is dropped unread with the
  // statement handle.
  void Execute(const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
      throw std::runtime_error("Cannot prepare the SQL statement: " + Diagnostics(SQL_HANDLE_DBC, dbc_));
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kDbQueryTimeoutSeconds), 0);
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                       static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA: a searched update or delete that touched no row.
    const bool ok = Succeeded(rc) || rc == SQL_NO_DATA;
    const std::string why = ok ? "" : Diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!ok) throw std::runtime_error("The SQL statement failed: " + why);
  }

  void Close() {
    if (!connected_) return;
    connected_ = false;
    // A driver refuses to disconnect inside an open transaction, which would
    // leave the connection and its handles behind.
    if (!Succeeded(SQLDisconnect(dbc_))) {
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
    }
  }

 private:
  std::string connectionString_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

TdbMonitorItem::TdbMonitorItem() { ServiceType = 7; }

TdbMonitorItem::~TdbMonitorItem() = default;

void TdbMonitorItem::CreateClient() { Connection = std::make_unique<TOdbcConnection>(Host); }

void TdbMonitorItem::FreeClient() { Connection.reset(); }

void TdbMonitorItem::DoCheck() {
  RecordCheck([this] {
    if (!Connection) throw std::logic_error("No database connection");
    Connection->Open();
    if (!Trim(SQLStr).empty()) Connection->Execute(SQLStr);
    return std::string("Database Check OK");
  }, "Database check failed");
  if (Connection) Connection->Close();
}

void TdbMonitorItem::WriteSettings(TMemIniFile& store) {
  TbaseMonitorItem::WriteSettings(store);
  store.WriteString(Name, "SQLStr", SQLStr);
  store.WriteString(Name, "SQLKeyword", SQLKeyword);
}

void TdbMonitorItem::LoadFromIni(TMemIniFile& store) {
  TbaseMonitorItem::LoadFromIni(store);
  SQLStr = store.ReadString(Name, "SQLStr", "");
  SQLKeyword = store.ReadString(Name, "SQLKeyword", "");
}
