// What the screenshot tour's run does not show by itself: that its integration callback
// really echoes the new backlog's uid, and that clearing the galleries of an earlier run
// touches nothing else.

#include "lw/e2e/screenshots_e2e/screenshots_e2e.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/settings/abstract_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

class TestScreenshotsE2e : public QObject {
    Q_OBJECT

    QString _start_dir;

private Q_SLOTS:
    void initTestCase() { _start_dir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(_start_dir); }

    void the_callback_echoes_the_new_backlogs_uid_as_one_argument() {
        const Params settings = screenshots_e2e::run_settings();
        const QJsonObject callbacks =
            QJsonDocument::fromJson(settings.at(S::INTEGRATION_CALLBACKS).to_string().toUtf8())
                .object();
        QCOMPARE(callbacks.keys(),
                 QStringList{QStringLiteral("FileEventSource.AfterBacklogCreate")});

        // Emitted as the backlog command emits it, and filled as the executor fills it.
        const auto backlog =
            std::make_shared<Backlog>(QStringLiteral("Trip to Italy"), nullptr,
                                      QStringLiteral("0b5e-uid"), Timestamp::from_utc(2024, 3, 1));
        const Params emitted{{QStringLiteral("backlog"), backlog}};
        QStringList arguments;
        for (const QString& argument :
             split_command_template(callbacks.value(callbacks.keys().first()).toString()))
            arguments << fill_placeholders(argument, emitted);
        QCOMPARE(arguments,
                 (QStringList{QStringLiteral("echo"), QStringLiteral("Created backlog 0b5e-uid")}));
    }

    void only_the_galleries_go_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("left");
        const QStringList galleries{WINDOW_GALLERY_FILENAME, WINDOW_BORDER_GALLERY_FILENAME,
                                    FULLSCREEN_GALLERY_FILENAME};
        const QString report = QStringLiteral("test-results/report.xml");
        const QString shot = QStringLiteral("test-results/02-pomodoro-window.png");
        QTest::newRow("none there") << QStringList{} << QString() << QStringList{};
        QTest::newRow("three galleries beside a report and a shot")
            << (galleries + QStringList{report, shot}) << QString() << QStringList{report, shot};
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
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));

        screenshots_e2e::delete_galleries();

        QStringList found;
        for (const QString& name :
             QDir(QStringLiteral("test-results"))
                 .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            found << QStringLiteral("test-results/") + name;
        left.sort();
        QCOMPARE(found, left);
        if (!folder.isEmpty())
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inner")));
    }
};

QTEST_GUILESS_MAIN(TestScreenshotsE2e)
#include "tst_screenshots_e2e.moc"
