// A stand-in for the entry point in the subprocess tests: the application object inside the
// start-up guard, with a keyring in a file, and a few switches in the environment:
//   LW_PROBE_KEYRING       the keyring file
//   LW_PROBE_KEYRING_MODULE  a Secret Service kept in a file (file_keyring_module.h), in place
//                          of the keyring file
//   LW_PROBE_BEFORE        what changes in that Secret Service after the start, before the
//                          action: "unlock" (from outside), "start" (the service)
//   LW_PROBE_ACTION        "settings_reset": the settings dialog's Reset, confirmed
//   LW_PROBE_SET           "key=value;key=value": settings written (and stored) after the start
//   LW_PROBE_FAIL          fail after the construction (the fatal path); "data_file": fail on
//                          the data file
//   LW_PROBE_ANSWERS       answers of the prompts, in order: "restore", "close", "ignore",
//                          "ok"; a prompt without an answer is dismissed and printed as
//                          "unanswered=<title>"
//   LW_PROBE_STAY_MS       run the event loop this long
//   LW_PROBE_TRAY          "0": the desktop has no tray
// It prints "key=value" lines about what it found, and the prompts it was asked.

#include "lw/core/base/errors.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/module_keyring.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/desktop/application/file_keyring.h"
#include "tests/desktop/application/file_keyring_module.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

/// "--e2e" needs a self-test; the probe's runs nothing and passes.
class IdleSelfTest final : public lw::SelfTest {
public:
    void on_exception(const std::exception& error) override {
        print(QStringLiteral("self_test_exception=") + QString::fromUtf8(error.what()));
    }
    void start() override {}
    int finish() noexcept override { return 0; }
};

/// Changes the Secret Service kept in `path` as LW_PROBE_BEFORE says.
void change_secret_service(const QString& path, const QString& change) {
    QFile file(path);
    if (change.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (change == u"unlock")
        all.insert(QStringLiteral("locked"), false);
    else if (change == u"start")
        all.insert(QStringLiteral("available"), true);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(all).toJson());
}

/// Opens the settings dialog and presses its Reset. The dialog's shortcut editor lists the
/// actions, which the program's window defines: here the application's own.
void reset_in_settings_dialog(lw::Application& app) {
    QWidget window;
    lw::Actions actions(&window, app.get_settings());
    app.define_actions(actions);
    app.show_settings_dialog();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<lw::SettingsDialog*>(widget))
            dialog->buttons()->button(QDialogButtonBox::Reset)->click();
    }
}

} // namespace

int main(int argc, char** argv) {
    lw::Application::Options options;
    options.tray_available = [] { return qEnvironmentVariable("LW_PROBE_TRAY") != u"0"; };
    options.self_test_factory = [](lw::Application&) -> std::unique_ptr<lw::SelfTest> {
        return std::make_unique<IdleSelfTest>();
    };
    const QString module_file = qEnvironmentVariable("LW_PROBE_KEYRING_MODULE");
    lw::test::FileKeyringModule module(module_file);
    if (!module_file.isEmpty())
        options.keyring = lw::module_keyring(module);
    else if (qEnvironmentVariableIsSet("LW_PROBE_KEYRING"))
        options.keyring =
            std::make_shared<lw::test::FileKeyring>(qEnvironmentVariable("LW_PROBE_KEYRING"));
    lw::Prompts::set_unanswered_handler([](const lw::Prompts::Record& record) {
        print(QStringLiteral("unanswered=") + record.title);
    });
    for (const QString& answer :
         qEnvironmentVariable("LW_PROBE_ANSWERS").split(u',', Qt::SkipEmptyParts)) {
        if (answer == u"restore")
            lw::Prompts::set_next_answer(lw::PromptButton::RestoreDefaults);
        else if (answer == u"close")
            lw::Prompts::set_next_answer(lw::PromptButton::Close);
        else if (answer == u"ignore")
            lw::Prompts::set_next_answer(lw::PromptButton::Ignore);
        else
            lw::Prompts::set_next_answer(lw::PromptButton::Ok);
    }

    const int code = lw::run_startup(
        argc, argv,
        [&module_file](lw::Application& app) {
            auto settings = app.get_qt_settings();
            if (!module_file.isEmpty()) {
                // What the start wrote is stored, as the first pass of the event loop would;
                // then the keyring changes, as it may before the user acts.
                settings->flush_queued_writes();
                change_secret_service(module_file, qEnvironmentVariable("LW_PROBE_BEFORE"));
            }
            lw::Params values;
            for (const QString& pair :
                 qEnvironmentVariable("LW_PROBE_SET").split(u';', Qt::SkipEmptyParts))
                values.set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
            if (!values.is_empty()) {
                settings->set(values);
                settings->flush_queued_writes();
            }
            if (app.arguments().contains(QStringLiteral("--reset")))
                app.reset_settings();
            if (qEnvironmentVariable("LW_PROBE_ACTION") == u"settings_reset")
                reset_in_settings_dialog(app);
            print(QStringLiteral("store=") + settings->app_name());
            print(QStringLiteral("data_file=") +
                  settings->get(QStringLiteral("FileEventSource.filename")));
            print(QStringLiteral("log_file=") + settings->get(QStringLiteral("Logger.filename")));
            print(QStringLiteral("theme=") + settings->get(QStringLiteral("Application.theme")));
            print(QStringLiteral("hide_on_start=") +
                  (app.is_hide_on_start() ? QStringLiteral("True") : QStringLiteral("False")));
            print(QStringLiteral("key=") + settings->get(QStringLiteral("Source.encryption_key!")));
            print(QStringLiteral("encryption=") +
                  settings->get(QStringLiteral("Source.encryption_enabled")));
            if (qEnvironmentVariable("LW_PROBE_FAIL") == u"data_file")
                throw lw::IoError(
                    QStringLiteral("Could not open the data file %1: Is a directory")
                        .arg(settings->get(QStringLiteral("FileEventSource.filename"))));
            if (qEnvironmentVariableIsSet("LW_PROBE_FAIL"))
                throw lw::Error(QStringLiteral("The probe fails on purpose"));
            QObject::connect(&app, &lw::Application::another_instance_launched,
                             [] { print(QStringLiteral("woken")); });
            const int stay = qEnvironmentVariableIntValue("LW_PROBE_STAY_MS");
            if (stay <= 0)
                return 0;
            QTimer::singleShot(stay, &app, [&app] { app.quit(); });
            print(QStringLiteral("ready"));
            return app.exec();
        },
        options);
    for (const auto& record : lw::Prompts::history())
        print(QStringLiteral("prompt=") + record.title + u'|' +
              QString(record.text).replace(u'\n', QStringLiteral("\\n")));
    return code;
}
