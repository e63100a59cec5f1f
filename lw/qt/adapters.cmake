# Qt adapters of the core: GUI-thread invoker, timers, file watching, the settings store with
# its keyring, the colour scheme and the prompt seam.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

lw_qt_library(lw_qt_adapters SOURCES
    exception_handler.cpp exception_handler.h
    qt_invoker.cpp qt_invoker.h
    qt_timer.cpp qt_timer.h
    qt_filesystem_watcher.cpp qt_filesystem_watcher.h
    keyring.h secret_service_keyring.cpp
    prompts.cpp prompts.h
    color_scheme.cpp color_scheme.h
    qt_settings.cpp qt_settings.h
    DEPENDS Qt6::Gui Qt6::Widgets Qt6::Multimedia PkgConfig::LIBSECRET
)
