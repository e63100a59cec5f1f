lw_core_library(lw_core_io SOURCES
    command_template.cpp command_template.h
    process_launcher.cpp process_launcher.h
    integration_executor.cpp integration_executor.h
    github_import.cpp github_import.h
    simple_import.cpp simple_import.h
    merge_strategies.cpp merge_strategies.h
    data_export.cpp data_export.h
    data_import.cpp data_import.h
    DEPENDS lw_core_file_log lw_core_sources lw_core_commands lw_core_serialization lw_core_domain lw_core_settings lw_core_base
)
