# Faults a trusted monitor must survive. Each test prints what it tried and
# what it saw.
add_executable(save_kill_helper ${CMAKE_CURRENT_LIST_DIR}/SaveKillHelper.cpp)
target_link_libraries(save_kill_helper PRIVATE storage)

add_executable(fault_tests
  ${CMAKE_CURRENT_LIST_DIR}/KillDuringSaveTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FullDiskTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StallTest.cpp)
target_link_libraries(fault_tests PRIVATE checks engine test_support dns_test_support GTest::gtest_main)
target_include_directories(fault_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../engine ${CMAKE_CURRENT_LIST_DIR}/../checks)
target_compile_definitions(fault_tests PRIVATE SAVE_KILL_HELPER="$<TARGET_FILE:save_kill_helper>")
add_dependencies(fault_tests save_kill_helper)
gtest_discover_tests(fault_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
