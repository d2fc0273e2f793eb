add_executable(http_tests
  ${CMAKE_CURRENT_LIST_DIR}/HttpTextTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpCheckTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpNginxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpProxyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalCheckerTest.cpp
)
target_link_libraries(http_tests PRIVATE checks test_support GTest::gtest_main)
gtest_discover_tests(http_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
