lw_core_library(lw_core_timer SOURCES
    pomodoro_timer.cpp pomodoro_timer.h
    abstract_timer_display.cpp abstract_timer_display.h
    DEPENDS lw_core_sources lw_core_commands lw_core_domain lw_core_settings lw_core_base
)
