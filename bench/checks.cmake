# Cost of each check type beside a plain libcurl loop; scripts/bench.sh
# starts the servers and the tools it is compared with.
pkg_check_modules(CHECK_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(check_bench ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp)
target_link_libraries(check_bench PRIVATE checks PkgConfig::CHECK_BENCH_CURL)
