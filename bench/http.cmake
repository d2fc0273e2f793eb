# The HTTP benchmark starts nginx through the tests' helper.
if(TARGET test_support)
  pkg_check_modules(HTTP_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
  add_executable(http_bench ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
  target_link_libraries(http_bench PRIVATE checks test_support PkgConfig::HTTP_BENCH_CURL)
endif()
