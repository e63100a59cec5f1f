lw_core_library(lw_core_sources SOURCES
    abstract_event_source.cpp abstract_event_source.h
    ephemeral_event_source.cpp ephemeral_event_source.h
    event_source_factory.cpp event_source_factory.h
    event_source_holder.cpp event_source_holder.h
    DEPENDS lw_core_commands lw_core_serialization lw_core_domain lw_core_settings lw_core_base
)
