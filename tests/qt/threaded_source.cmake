# The threaded event source and the heartbeat's view of the real sources. The replay tests are
# the ones to run under ThreadSanitizer (LW_TSAN).
lw_add_test(tst_threaded_event_source SOURCES tst_threaded_event_source.cpp
            LIBS lw_qt_threaded_source)
lw_add_test(tst_source_heartbeat_adapter SOURCES tst_source_heartbeat_adapter.cpp
            LIBS lw_qt_threaded_source lw_qt_server_protocol)
