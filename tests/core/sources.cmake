# event sources: the write path, sealing, queries, the in-memory source, factory and holder
lw_add_test(tst_abstract_event_source SOURCES tst_abstract_event_source.cpp source_fixture.h)
lw_add_test(tst_auto_seal SOURCES tst_auto_seal.cpp source_fixture.h)
lw_add_test(tst_ephemeral_event_source SOURCES tst_ephemeral_event_source.cpp source_fixture.h)
lw_add_test(tst_event_source_queries SOURCES tst_event_source_queries.cpp source_fixture.h)
lw_add_test(tst_start_workitem SOURCES tst_start_workitem.cpp source_fixture.h)
lw_add_test(tst_event_source_factory SOURCES tst_event_source_factory.cpp source_fixture.h)
lw_add_test(tst_event_source_holder SOURCES tst_event_source_holder.cpp source_fixture.h deferred_settings.h)
lw_add_test(tst_pomodoro_day SOURCES tst_pomodoro_day.cpp source_fixture.h)
