# Options, history and report, template editor and configuration backup.
# Included by desktop/CMakeLists.txt after the desktop library is defined.
include(GNUInstallDirs)

# The backup format without Qt, for the program and for the fuzzer.
add_library(config_backup STATIC ${CMAKE_CURRENT_LIST_DIR}/ConfigBackup.cpp)
target_include_directories(config_backup PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(config_backup PUBLIC storage halvorix_options)

find_package(Qt6 REQUIRED COMPONENTS Concurrent)
target_sources(desktop PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConfigTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitMailTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitNewTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitOption.cpp
)
target_link_libraries(desktop PUBLIC config_backup PRIVATE Qt6::Concurrent)

# The report template is shipped beside the program, like the help page.
# The program target is defined after this file is read.
cmake_language(DEFER CALL add_custom_command TARGET Halvorix POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_LIST_DIR}/report.html $<TARGET_FILE_DIR:Halvorix>/report.html)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/report.html DESTINATION ${CMAKE_INSTALL_DATADIR}/halvorix)
