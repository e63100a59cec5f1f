# The threaded event source (a log replay on a pool thread of its own) and the heartbeat's view
# of the real sources.
lw_qt_library(lw_qt_threaded_source
  SOURCES
    threaded_event_source.cpp threaded_event_source.h
    source_heartbeat_adapter.cpp source_heartbeat_adapter.h
  DEPENDS lw_core_file_log lw_core_sources lw_qt_connectivity lw_qt_adapters
)
