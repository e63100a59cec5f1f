# Connectivity: version check, browser sign-in, heartbeat. The tests run their own HTTP
# stand-in on 127.0.0.1; nothing reaches the internet.
lw_add_test(tst_app_version SOURCES tst_app_version.cpp http_stand_in.h LIBS lw_qt_connectivity)
lw_add_test(tst_oauth SOURCES tst_oauth.cpp http_stand_in.h LIBS lw_qt_connectivity)
lw_add_test(tst_heartbeat SOURCES tst_heartbeat.cpp LIBS lw_qt_connectivity)
