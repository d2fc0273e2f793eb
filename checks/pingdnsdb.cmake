pkg_check_modules(LDNS REQUIRED IMPORTED_TARGET GLOBAL ldns)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET GLOBAL odbc)

target_sources(checks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IcmpPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IcmpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitPingMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DnsText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitDnsMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitdbMonitorItem.cpp
)
target_link_libraries(checks PUBLIC PkgConfig::LDNS PkgConfig::ODBC)
