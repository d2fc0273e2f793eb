pkg_check_modules(LDNS REQUIRED IMPORTED_TARGET ldns)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)

target_sources(checks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IcmpPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IcmpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitPingMonitorItem.cpp
)
target_link_libraries(checks PUBLIC PkgConfig::LDNS PkgConfig::ODBC)
