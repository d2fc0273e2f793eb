#pragma once

#include <string>
#include <utility>
#include <vector>

// What the ODBC driver manager knows: installed drivers and configured data
// sources, and a connection test. No Qt here.
struct TOdbcDataSource {
  std::string Name;
  std::string Driver;  // the driver's description as the driver manager gives it
};

std::vector<std::string> ListOdbcDrivers();
std::vector<TOdbcDataSource> ListOdbcDataSources();

// "Key=Value;..." from the pairs in order, pairs with an empty value left
// out. A value that could end or confuse its attribute (";", braces, "=",
// blanks at its ends) is braced, with "}" doubled inside.
std::string BuildConnectionString(const std::vector<std::pair<std::string, std::string>>& attributes);
std::string QuoteConnectionValue(const std::string& value);

// Opens and closes a connection without any prompt. Throws
// std::runtime_error with the driver's diagnostics when it fails.
void TestOdbcConnection(const std::string& connectionString, int timeoutSeconds);
