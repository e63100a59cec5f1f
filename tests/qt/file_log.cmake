# the file event source with the desktop file-system watcher (appends from another process)
lw_add_test(tst_file_watching SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_file_watching.cpp
            LIBS lw_qt_adapters)
target_compile_definitions(tst_file_watching PRIVATE
    LW_CRASH_HELPER="$<TARGET_FILE:file_log_crash_helper>")
add_dependencies(tst_file_watching file_log_crash_helper)
