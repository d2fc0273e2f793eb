halvorix_fuzz_target(linereply connection)
halvorix_fuzz_target(socks connection)
include(${CMAKE_CURRENT_LIST_DIR}/checks_more.cmake OPTIONAL)
