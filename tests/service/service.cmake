add_executable(service_tests
  ${CMAKE_CURRENT_LIST_DIR}/ServiceEndToEndTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceInstallTest.cpp)
target_link_libraries(service_tests PRIVATE service_host engine test_support GTest::gtest_main)
target_compile_definitions(service_tests PRIVATE HALVORIX_SERVICE_BIN="$<TARGET_FILE:HalvorixService>")
add_dependencies(service_tests HalvorixService)
gtest_discover_tests(service_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
