# The configuration backup reader, built from the desktop sources without Qt.
if(NOT TARGET config_backup)
  add_library(config_backup STATIC ${CMAKE_CURRENT_SOURCE_DIR}/../desktop/ConfigBackup.cpp)
  target_include_directories(config_backup PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/../desktop)
  target_link_libraries(config_backup PUBLIC storage halvorix_options)
endif()
halvorix_fuzz_target(backup config_backup)
