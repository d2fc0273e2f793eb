add_executable(ping_tests
  checks/PingPacketTest.cpp
  checks/PingItemTest.cpp
)
target_link_libraries(ping_tests PRIVATE checks test_support GTest::gtest_main)
gtest_discover_tests(ping_tests DISCOVERY_TIMEOUT 60)

add_library(dns_test_support STATIC support/DnsTestServer.cpp)
target_include_directories(dns_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(dns_test_support PUBLIC test_support PkgConfig::LDNS)

add_executable(dns_tests
  checks/DnsTextTest.cpp
  checks/DnsItemTest.cpp
)
target_link_libraries(dns_tests PRIVATE checks dns_test_support GTest::gtest_main)
gtest_discover_tests(dns_tests DISCOVERY_TIMEOUT 60)

add_executable(db_tests
  checks/DbItemTest.cpp
  support/PostgresPeer.cpp
)
target_link_libraries(db_tests PRIVATE checks test_support GTest::gtest_main)
gtest_discover_tests(db_tests DISCOVERY_TIMEOUT 60)
