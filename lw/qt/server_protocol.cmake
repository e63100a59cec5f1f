# The commands of the server protocol, in a registry of their own that only a server
# transport's serializer reads.
lw_qt_library(lw_qt_server_protocol
  SOURCES
    desktop_strategies.cpp desktop_strategies.h
    server_protocol.cpp server_protocol.h
  DEPENDS lw_qt_connectivity lw_qt_adapters Qt6::Widgets
)
