# The history window over a long log (needs the desktop library and the
# tests' temporary data folder).
if(TARGET desktop AND TARGET test_support)
  add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
  target_link_libraries(history_bench PRIVATE desktop test_support)
endif()
if(TARGET history_bench)
  target_compile_definitions(history_bench PRIVATE HALVORIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
