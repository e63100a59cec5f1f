lw_core_library(lw_core_domain SOURCES
    abstract_data_item.cpp abstract_data_item.h
    item_set.h
    abstract_data_container.cpp abstract_data_container.h
    abstract_categorized_data_container.h
    backlog.cpp backlog.h
    category.cpp category.h
    standard_categories.cpp standard_categories.h standard_categories_text.cpp
    tag.cpp tag.h
    tags.cpp tags.h
    interval.cpp interval.h
    workitem.cpp workitem.h
    pomodoro.cpp pomodoro.h
    interruption.cpp interruption.h
    timer_data.cpp timer_data.h
    user.cpp user.h
    tenant.cpp tenant.h
    DEPENDS lw_core_base lw_core_settings
)
