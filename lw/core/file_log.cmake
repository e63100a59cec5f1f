lw_core_library(lw_core_file_log SOURCES
    data_file.cpp data_file.h
    file_event_source.cpp file_event_source.h
    heap_growth.cpp heap_growth.h
    import_export.cpp import_export.h
    DEPENDS lw_core_sources lw_core_commands lw_core_serialization lw_core_domain lw_core_settings lw_core_base
)
