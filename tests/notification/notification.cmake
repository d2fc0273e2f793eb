add_executable(notification_tests
  ${CMAKE_CURRENT_LIST_DIR}/MailTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailTemplateTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailMessageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendMailTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificatorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchProgramTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegularMailTest.cpp
)
target_link_libraries(notification_tests PRIVATE notification test_support GTest::gtest_main)
gtest_discover_tests(notification_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
