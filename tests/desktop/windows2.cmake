# Tests of the options dialog, the history window and report, the template
# editor and the configuration backup, in the desktop test program.
set(DESKTOP2_TEST_CLASSES OptionTest HistoryTest TemplateEditorTest BackupTest)
foreach(class ${DESKTOP2_TEST_CLASSES})
  target_sources(desktop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${class}.cpp)
  add_test(NAME desktop.${class} COMMAND desktop_tests ${class})
  set_tests_properties(desktop.${class} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endforeach()
target_sources(desktop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Desktop2TestKit.cpp)
# The report template that ships with the program.
target_compile_definitions(desktop_tests PRIVATE
  HALVORIX_REPORT_TEMPLATE="${CMAKE_CURRENT_LIST_DIR}/../../desktop/report.html")
