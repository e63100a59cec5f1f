# import, export and integrations
lw_add_test(tst_command_template SOURCES tst_command_template.cpp source_fixture.h)
lw_add_test(tst_integration_executor SOURCES tst_integration_executor.cpp io_fixture.h source_fixture.h)
lw_add_test(tst_github_import SOURCES tst_github_import.cpp io_fixture.h source_fixture.h)
lw_add_test(tst_simple_import SOURCES tst_simple_import.cpp io_fixture.h source_fixture.h)
lw_add_test(tst_export_import SOURCES tst_export_import.cpp io_fixture.h source_fixture.h)
lw_add_test(tst_merge_strategies SOURCES tst_merge_strategies.cpp io_fixture.h source_fixture.h)
