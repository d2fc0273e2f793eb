target_sources(connection PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LineConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SocketUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SocksClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TlsSession.cpp
)
