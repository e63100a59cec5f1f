#pragma once

// The application object of an in-process desktop test: the testing profile in a temporary home
// (settings, data, cache and runtime folders of its own) with a keyring kept in a file there.

#include "lw/desktop/application/application.h"
#include "tests/desktop/application/file_keyring.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace lw::test {

class TestingApplication {
public:
    explicit TestingApplication(char* program) {
        for (const char* sub : {"cfg", "data", "cache", "run"})
            QDir(_home.path()).mkpath(QString::fromLatin1(sub));
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(_home.path()).filePath("cfg").toUtf8());
        qputenv("XDG_DATA_HOME", QDir(_home.path()).filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(_home.path()).filePath("cache").toUtf8());
        qputenv("XDG_RUNTIME_DIR", QDir(_home.path()).filePath("run").toUtf8());
        _program = QByteArray(program);
        _argv[0] = _program.data();
        _argv[1] = _testing.data();
        Application::Options options;
        options.keyring =
            std::make_shared<FileKeyring>(QDir(_home.path()).filePath("keyring.json"));
        options.tray_available = [this] { return tray_available; };
        _app = std::make_unique<Application>(_argc, _argv, options);
    }

    Application& app() { return *_app; }

    /// What the application is told about the desktop's tray; a desktop with one by default.
    bool tray_available = true;

private:
    QTemporaryDir _home;
    QByteArray _program;
    QByteArray _testing{"--testing"};
    char* _argv[3] = {nullptr, nullptr, nullptr};
    int _argc = 2;
    std::unique_ptr<Application> _app;
};

} // namespace lw::test
