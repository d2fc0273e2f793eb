add_executable(lineprotocol_tests
  ${CMAKE_CURRENT_LIST_DIR}/LineConnectionPeers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineConnectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FtpCheckTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmtpCheckTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pop3CheckTest.cpp
)
target_link_libraries(lineprotocol_tests PRIVATE checks connection test_support GTest::gtest_main)
gtest_discover_tests(lineprotocol_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
