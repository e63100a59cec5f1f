lw_core_library(lw_core_commands SOURCES
    # the command framework
    abstract_strategy.cpp abstract_strategy.h
    strategy_factory.cpp strategy_factory.h
    ordering.cpp ordering.h
    command_numbers.cpp command_numbers.h
    # users, backlogs, categories
    user_strategies.cpp user_strategies.h
    backlog_strategies.cpp backlog_strategies.h
    category_strategies.cpp category_strategies.h
    # work items
    workitem_lookup.cpp workitem_lookup.h
    create_workitem_strategy.cpp create_workitem_strategy.h
    delete_workitem_strategy.cpp delete_workitem_strategy.h
    rename_workitem_strategy.cpp rename_workitem_strategy.h
    complete_workitem_strategy.cpp complete_workitem_strategy.h
    restore_workitem_strategy.cpp restore_workitem_strategy.h
    move_workitem_strategy.cpp move_workitem_strategy.h
    reorder_workitem_strategy.cpp reorder_workitem_strategy.h
    update_workitem_categories_strategy.cpp update_workitem_categories_strategy.h
    # pomodoros and the timer
    pomodoro_strategies.cpp pomodoro_strategies.h
    timer_strategies.cpp timer_strategies.h
    DEPENDS lw_core_domain lw_core_settings lw_core_base
)
