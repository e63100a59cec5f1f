// What the screenshot tour's run does not show by itself: that its integration callback
// really echoes the new backlog's uid, that clearing the galleries of an earlier run touches
// nothing else, and that a shot of another window than the one it means fails.

#include "lw/e2e/screenshots_e2e/screenshots_e2e.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/settings/abstract_settings.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using screenshots_e2e::TourWindow;

// Checks three helpers of the screenshot tour without running the tour itself: the settings it
// starts with, the check made before a shot, and the removal of old galleries. The data-driven
// tests take their rows from the function of the same name that ends in _data, and Qt Test stores
// those values by metatype, so the enum has to be declared as one for its column. The gallery test
// moves the whole process into a scratch folder, so the start folder is noted once and restored
// after each row.
Q_DECLARE_METATYPE(TourWindow)

class TestScreenshotsE2e : public QObject {
    Q_OBJECT

    QString _start_dir;

private Q_SLOTS:
    void initTestCase() { _start_dir = QDir::currentPath(); }
    // Qt Test calls this after a failed check too, so the next test does not begin in a scratch
    // folder that is already gone.
    void cleanup() { QDir::setCurrent(_start_dir); }

    void the_callback_echoes_the_new_backlogs_uid_as_one_argument() {
        const Params settings = screenshots_e2e::run_settings();
        // The setting holds JSON text. Text that does not parse gives an empty object, and the
        // comparison of the keys then fails.
        const QJsonObject callbacks =
            QJsonDocument::fromJson(settings.at(S::INTEGRATION_CALLBACKS).to_string().toUtf8())
                .object();
        // Exactly one key is required here, which is also what makes taking the first key below
        // valid.
        QCOMPARE(callbacks.keys(),
                 QStringList{QStringLiteral("FileEventSource.AfterBacklogCreate")});

        // Emitted as the backlog command emits it, and filled as the executor fills it.
        const auto backlog =
            std::make_shared<Backlog>(QStringLiteral("Trip to Italy"), nullptr,
                                      QStringLiteral("0b5e-uid"), Timestamp::from_utc(2024, 3, 1));
        const Params emitted{{QStringLiteral("backlog"), backlog}};
        QStringList arguments;
        // The template is split before the placeholders are filled, so a filled value cannot add
        // arguments. The expected result has two: "echo", and the message with its spaces inside.
        for (const QString& argument :
             split_command_template(callbacks.value(callbacks.keys().first()).toString()))
            arguments << fill_placeholders(argument, emitted);
        QCOMPARE(arguments,
                 (QStringList{QStringLiteral("echo"), QStringLiteral("Created backlog 0b5e-uid")}));
    }

    // An empty window means that no window is active; an empty error means that the check must
    // pass.
    void a_shot_checks_the_active_window_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<TourWindow>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("the window it means") << "StatsWindow" << TourWindow::Statistics << "";
        QTest::newRow("another window")
            << "StatsWindow" << TourWindow::Groups
            << "The shot 13-shot is of the Groups window, but the active window is QDialog "
               "\"StatsWindow\" titled \"<b>Stats</b>\"";
        QTest::newRow("the about window: the form's name and its links")
            << "Dialog" << TourWindow::About << "";
        // The row's text up to the first space becomes the object name, "Dialog", but the whole
        // text differs from "Dialog", so the test adds no link label.
        QTest::newRow("a dialog of the form's name without its links")
            << "Dialog (no links)" << TourWindow::About
            << "The shot 13-shot is of the about window, but the active window is QDialog "
               "\"Dialog\" titled \"<b>Stats</b>\"";
        QTest::newRow("none active")
            << "" << TourWindow::Main
            << "The shot 13-shot is of the main window, but the active window is none";
    }
    void a_shot_checks_the_active_window() {
        QFETCH(QString, window);
        QFETCH(TourWindow, expected);
        QFETCH(QString, error);
        // The dialog is never shown: the check gets its window as an argument.
        QDialog dialog;
        dialog.setObjectName(window.section(u' ', 0, 0));
        dialog.setWindowTitle(QStringLiteral("<b>Stats</b>"));
        if (window == u"Dialog")
            (new QLabel(&dialog))->setObjectName(QStringLiteral("linkWebsite"));
        try {
            screenshots_e2e::check_shot_window(QStringLiteral("13-shot"), expected,
                                               window.isEmpty() ? nullptr : &dialog);
            // Reached when nothing was thrown, so a row that expects an error fails here.
            QCOMPARE(QString(), error);
        } catch (const Error& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void only_the_galleries_go_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("left");
        // These names already begin with test-results/, as the names found later do.
        const QStringList galleries{WINDOW_GALLERY_FILENAME, WINDOW_BORDER_GALLERY_FILENAME,
                                    FULLSCREEN_GALLERY_FILENAME};
        const QString report = QStringLiteral("test-results/report.xml");
        const QString shot = QStringLiteral("test-results/02-pomodoro-window.png");
        QTest::newRow("none there") << QStringList{} << QString() << QStringList{};
        QTest::newRow("three galleries beside a report and a shot")
            << (galleries + QStringList{report, shot}) << QString() << QStringList{report, shot};
        // The folder stands between two gallery files, which must still go.
        QTest::newRow("a folder that bears a gallery's name")
            << QStringList{galleries[0], galleries[2]} << galleries[1] << QStringList{galleries[1]};
    }
    void only_the_galleries_go() {
        QFETCH(QStringList, files);
        QFETCH(QString, folder);
        QFETCH(QStringList, left);
        QTemporaryDir scratch;
        QVERIFY(QDir::setCurrent(scratch.path()));
        QDir().mkpath(QStringLiteral("test-results"));
        for (const QString& name : files) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html>");
        }
        // The inner folder shows that neither the folder nor its content is removed.
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));

        screenshots_e2e::delete_galleries();

        QStringList found;
        for (const QString& name :
             QDir(QStringLiteral("test-results"))
                 .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            found << QStringLiteral("test-results/") + name;
        // The rows are not in listing order: report.xml comes before 02-pomodoro-window.png in the
        // row, after it in the folder.
        left.sort();
        QCOMPARE(found, left);
        if (!folder.isEmpty())
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inner")));
    }
};

QTEST_MAIN(TestScreenshotsE2e)
#include "tst_screenshots_e2e.moc"
