# the pomodoro timer and the timer display modes, on fake timers and a queued invoker
lw_add_test(tst_pomodoro_timer SOURCES tst_pomodoro_timer.cpp timer_fixture.h)
lw_add_test(tst_abstract_timer_display SOURCES tst_abstract_timer_display.cpp timer_fixture.h)
