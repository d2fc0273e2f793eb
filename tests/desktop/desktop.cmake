find_package(Qt6 REQUIRED COMPONENTS Test)

# Qt Test classes, one ctest each, on Qt's offscreen platform.
set(DESKTOP_TEST_CLASSES
  EditorTest ExplorerTest IndicatorTest ItemListTest ItemTypesTest StatusPanelTest WindowTest
  OptionTest HistoryTest TemplateEditorTest BackupTest)
add_executable(desktop_tests
  ${CMAKE_CURRENT_LIST_DIR}/DesktopTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopTestKit.cpp
)
foreach(class ${DESKTOP_TEST_CLASSES})
  target_sources(desktop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${class}.cpp)
endforeach()
set_target_properties(desktop_tests PROPERTIES AUTOMOC ON)
target_link_libraries(desktop_tests PRIVATE desktop test_support dns_test_support Qt6::Test)
foreach(class ${DESKTOP_TEST_CLASSES})
  add_test(NAME desktop.${class} COMMAND desktop_tests ${class})
  set_tests_properties(desktop.${class} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endforeach()
# The report template that ships with the program.
target_compile_definitions(desktop_tests PRIVATE
  HALVORIX_REPORT_TEMPLATE="${CMAKE_CURRENT_LIST_DIR}/../../desktop/report.html")

# Pictures of the windows for a look by eye (scripts/screenshot.sh); not a test.
add_executable(desktop_screenshots ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTool.cpp)
target_link_libraries(desktop_screenshots PRIVATE desktop)
