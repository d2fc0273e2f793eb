pkg_check_modules(HTTP_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
target_sources(checks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HttpText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnithttpMonitorItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnithttpsMonitorItem.cpp
)
target_link_libraries(checks PRIVATE PkgConfig::HTTP_CURL)
