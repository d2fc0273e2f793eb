target_sources(checks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UnitServerMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitftpMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitSMTPMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitPop3MonitorItem.cpp
)
