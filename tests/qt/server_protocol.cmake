# The server-protocol commands and the serializer of a server transport.
lw_add_test(tst_desktop_strategies SOURCES tst_desktop_strategies.cpp LIBS lw_qt_server_protocol)
lw_add_test(tst_server_protocol SOURCES tst_server_protocol.cpp LIBS lw_qt_server_protocol)
