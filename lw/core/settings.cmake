lw_core_library(lw_core_settings SOURCES
    environment.cpp environment.h
    sandbox.cpp sandbox.h
    settings_visibility.cpp settings_visibility.h
    abstract_settings.cpp abstract_settings.h
    settings_table.cpp
    mock_settings.cpp mock_settings.h
    DEPENDS lw_core_base
)
