foreach(test IN ITEMS tst_abstract_data_item tst_abstract_data_container tst_backlog tst_category
                      tst_standard_categories tst_tenant tst_tags tst_workitem tst_pomodoro
                      tst_timer_data tst_interruption tst_workitem_index
                      tst_container_storage)
  lw_add_test(${test} SOURCES ${test}.cpp domain_fixture.h)
endforeach()
