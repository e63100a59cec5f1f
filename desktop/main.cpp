#include "lw/core/file_log/heap_growth.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/e2e/backlog_e2e/backlog_e2e_test.h"
#include "lw/e2e/screenshots_e2e/screenshots_e2e.h"

#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    // Before any thread starts: the replay on the thread pool then allocates from the main heap,
    // which the replay's heap-growth hint grows (`bench_replay --pool` measures it).
    lw::HeapGrowthHint::set_up_process_heap();
    lw::Application::Options options;
    // Asked each time a window would go into the tray: a tray can come and go with the panel.
    options.tray_available = &QSystemTrayIcon::isSystemTrayAvailable;
    // "--e2e": the backlog self-test, or with "--screenshots" the screenshot tour.
    options.self_test_factory = [](lw::Application& app) -> std::unique_ptr<lw::SelfTest> {
        if (app.is_screenshot_mode())
            return lw::make_e2e_test<lw::ScreenshotE2eTest>(app);
        return lw::make_e2e_test<lw::BacklogE2eTest>(app);
    };
    return lw::run_startup(argc, argv, &lw::run_main_window, options);
}
