add_executable(ping_tests
  checks/PingPacketTest.cpp
  checks/PingItemTest.cpp
)
target_link_libraries(ping_tests PRIVATE checks test_support GTest::gtest_main)
gtest_discover_tests(ping_tests DISCOVERY_TIMEOUT 60)
