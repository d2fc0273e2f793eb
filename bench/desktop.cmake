# The desktop benchmark starts nginx through the tests' helper.
if(TARGET desktop AND TARGET test_support)
  add_executable(desktop_bench ${CMAKE_CURRENT_LIST_DIR}/desktop_bench.cpp)
  target_link_libraries(desktop_bench PRIVATE desktop test_support)
endif()
