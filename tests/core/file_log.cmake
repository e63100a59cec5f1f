# the file event log: data-file reading and writing, the file source, compression, repair
lw_add_test(tst_data_file SOURCES tst_data_file.cpp file_log_fixture.h)
lw_add_test(tst_file_event_source SOURCES tst_file_event_source.cpp file_log_fixture.h)
lw_add_test(tst_compressed_strategies SOURCES tst_compressed_strategies.cpp file_log_fixture.h)
lw_add_test(tst_file_compression SOURCES tst_file_compression.cpp file_log_fixture.h)
lw_add_test(tst_file_repair SOURCES tst_file_repair.cpp file_log_fixture.h)

# the crash test: a helper process that appends and reports, killed at random moments
add_executable(file_log_crash_helper file_log_crash_helper.cpp)
target_link_libraries(file_log_crash_helper PRIVATE lw_core)
lw_add_test(tst_file_log_crash SOURCES tst_file_log_crash.cpp file_log_fixture.h)
target_compile_definitions(tst_file_log_crash PRIVATE
    LW_CRASH_HELPER="$<TARGET_FILE:file_log_crash_helper>")
add_dependencies(tst_file_log_crash file_log_crash_helper)
