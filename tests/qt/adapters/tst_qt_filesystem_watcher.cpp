/*
 * Runs QtFilesystemWatcher against real files and checks which callbacks are called, with which
 * name and in what order. Before each test a new folder with one data file is made and the
 * exception handler is replaced, so that errors thrown by callbacks are collected. The tests
 * register callbacks, change the file, mostly from a shell process, and wait with the QTRY macros,
 * whose event loop lets the reports in. While a file is missing, the watcher watches its folder
 * instead and returns to the file once it is there.
 */
#include "lw/core/base/errors.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_filesystem_watcher.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lw;

namespace {

// Replaces the whole content. A short write counts as a failure, and the file is closed when the
// function returns.
void write_file(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw IoError(QStringLiteral("Cannot write ") + path);
}

/// Appends a line from another process, as a second instance of the program would.
void append_from_another_process(const QString& path) {
    QProcess process;
    // The path is passed as the shell's $0 and not pasted into the command, so spaces or quotes in
    // it need no escaping.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("echo line >> \"$0\""), path});
    // The line is in the file once this returns, but the report still needs the event loop, so
    // callers wait for it afterwards.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        throw IoError(QStringLiteral("The writer process failed"));
}

} // namespace

class TestQtFilesystemWatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString _file;
    QStringList _failures;
    ExceptionHandler _previous;

private Q_SLOTS:
    void init() {
        // Assigning a new folder deletes the one of the test before, so no file is carried over.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _file = _dir->filePath(QStringLiteral("larkwell-data.txt"));
        write_file(_file,
                   "1, 2026-01-01 00:00:00+00:00, user@local.host: CreateUser(\"a\", \"b\")\n");
        _failures.clear();
        // The earlier handler is kept for cleanup(), because the new one refers to this test
        // object.
        _previous = set_exception_handler(
            [this](const std::exception& e) { _failures << QString::fromUtf8(e.what()); });
    }
    void cleanup() { set_exception_handler(_previous); }

    void a_change_by_another_process_is_reported_with_the_name_as_given() {
        QtFilesystemWatcher watcher;
        QStringList seen;
        watcher.watch(_file, [&](const QString& name) { seen << name; });
        QVERIFY(seen.isEmpty()); // never from inside watch
        append_from_another_process(_file);
        QTRY_VERIFY(!seen.isEmpty());
        // Only the first report is compared, as one write may be reported more than once.
        QCOMPARE(seen.first(), _file);
    }

    void each_registration_is_called_and_one_unwatch_drops_all() {
        QtFilesystemWatcher watcher;
        QStringList seen;
        watcher.watch(_file, [&](const QString&) { seen << QStringLiteral("source"); });
        watcher.watch(_file, [&](const QString&) { seen << QStringLiteral("clone"); });
        append_from_another_process(_file);
        QTRY_VERIFY(seen.size() >= 2);
        // Callbacks run in the order they were registered, so the first two entries are "source"
        // and "clone" even if more reports follow.
        QCOMPARE(seen.mid(0, 2), (QStringList{"source", "clone"}));

        watcher.unwatch(_file);
        QCOMPARE(watcher.callback_count(_file), 0);
        QVERIFY(watcher.watched_files().isEmpty());
    }

    void unwatch_of_an_unknown_name_does_nothing() {
        QtFilesystemWatcher watcher;
        // Neither a name that was never registered nor an empty watcher is an error.
        watcher.unwatch(_dir->filePath(QStringLiteral("never-watched.txt")));
        watcher.unwatch_all();
        QVERIFY(watcher.watched_files().isEmpty());
    }

    void watching_again_keeps_only_the_new_callback() {
        QtFilesystemWatcher watcher;
        QStringList seen;
        watcher.watch(_file, [&](const QString&) { seen << QStringLiteral("old"); });
        watcher.unwatch(_file);
        watcher.watch(_file, [&](const QString&) { seen << QStringLiteral("new"); });
        QCOMPARE(watcher.callback_count(_file), 1);
        append_from_another_process(_file);
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY(!seen.contains(QStringLiteral("old")));
    }

    // The data file of a new profile does not exist yet when its source starts watching it.
    void a_missing_file_is_watched_once_it_appears() {
        QtFilesystemWatcher watcher;
        QStringList seen;
        const QString missing = _dir->filePath(QStringLiteral("later.txt"));
        watcher.watch(missing, [&](const QString& name) { seen << name; });
        // The registration counts although there is no file yet, while watched_files() lists a
        // file only once it exists.
        QCOMPARE(watcher.callback_count(missing), 1);
        QVERIFY(!watcher.watched_files().contains(missing));
        write_file(missing, "x");
        QTRY_COMPARE(seen, QStringList{missing});
        QCOMPARE(watcher.watched_files(), QStringList{missing});
        // The folder was needed only until the file appeared, so it must be let go afterwards.
        QVERIFY(watcher.watched_folders().isEmpty());
        // Emptied so that the wait below needs a new report and does not pass on the old one.
        seen.clear();
        append_from_another_process(missing);
        QTRY_VERIFY(!seen.isEmpty());
    }

    // A sync tool replaces the file by moving its new copy over it, or removes it and writes it
    // anew: every change after that is still reported, however often it happens.
    void a_replaced_or_removed_file_stays_watched_data() {
        QTest::addColumn<bool>("removed_first");
        QTest::newRow("moved over it") << false;
        QTest::newRow("removed, then written anew") << true;
    }
    void a_replaced_or_removed_file_stays_watched() {
        QFETCH(bool, removed_first);
        QtFilesystemWatcher watcher;
        QStringList seen;
        watcher.watch(_file, [&](const QString& name) { seen << name; });
        // The second round shows that the watch set up again after the first replacement survives
        // another one.
        for (int round = 0; round < 2; ++round) {
            seen.clear();
            if (removed_first) {
                const QByteArray text = QByteArray("round ") + QByteArray::number(round) + '\n';
                QVERIFY(QFile::remove(_file));
                // The removal is itself reported, and from then on the folder is watched. The list
                // is emptied before the file is written, so that the next wait is for its return.
                QTRY_VERIFY(!seen.isEmpty());
                QCOMPARE(watcher.watched_folders(), QStringList{_dir->path()});
                seen.clear();
                write_file(_file, text);
            } else {
                // mv puts a different file under the same name, so a watch tied to the old file
                // would hear nothing more.
                QProcess tool;
                tool.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("cp \"$0\" \"$0.tmp\" && echo line >> \"$0.tmp\" && "
                                           "mv \"$0.tmp\" \"$0\""),
                            _file});
                QVERIFY(tool.waitForFinished(10000));
                QCOMPARE(tool.exitCode(), 0);
            }
            QTRY_VERIFY2(!seen.isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
            // The file may be watched again only after its report has come, so this waits too.
            QTRY_COMPARE(watcher.watched_files(), QStringList{_file});
            QVERIFY(watcher.watched_folders().isEmpty());
        }
        seen.clear();
        append_from_another_process(_file);
        QTRY_VERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), _file);
        // Watching the file again must not register the callback a second time.
        QCOMPARE(watcher.callback_count(_file), 1);
        watcher.unwatch(_file);
        QVERIFY(watcher.watched_files().isEmpty());
    }

    // The first callback throws, so the second is skipped for that report and the error reaches
    // the handler. Both stay registered: once the first stops failing, the next change reaches the
    // second.
    void a_failing_callback_skips_the_rest_of_that_report_only() {
        QtFilesystemWatcher watcher;
        int later = 0;
        bool fail = true;
        watcher.watch(_file, [&](const QString&) {
            if (fail)
                throw ValueError(QStringLiteral("handler failed"));
        });
        watcher.watch(_file, [&](const QString&) { ++later; });
        append_from_another_process(_file);
        QTRY_VERIFY(!_failures.isEmpty());
        QCOMPARE(_failures.first(), QStringLiteral("handler failed"));
        QCOMPARE(later, 0);
        // The callback reads this flag by reference, so the change counts from the next report on.
        fail = false;
        append_from_another_process(_file);
        QTRY_VERIFY(later >= 1);
        QCOMPARE(watcher.callback_count(_file), 2);
    }
};

QTEST_GUILESS_MAIN(TestQtFilesystemWatcher)
#include "tst_qt_filesystem_watcher.moc"
