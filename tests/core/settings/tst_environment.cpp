/*
 * Checks how desktop and sandbox detection answer for faked environments, how the process-wide
 * environment reader is swapped and put back, and how folders are made ahead of writing a file.
 * The table-driven tests turn a short text into a FakeEnvironment and ask twice: once with it
 * passed as an argument, once through EnvironmentOverride and the default argument. The installed
 * reader is shared state, so a guard has to stay in scope for as long as the calls that rely on
 * it. The folder tests each work in their own temporary directory.
 */
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/environment.h"
#include "lw/core/settings/sandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

namespace {

// "NAME=value;OTHER=" -> a fake environment with those variables (an empty value is present).
FakeEnvironment environment(const QString& os, const QString& variables) {
    FakeEnvironment env(os);
    // SkipEmptyParts makes "" yield no variables at all, which is how the tables write an
    // environment with nothing set.
    for (const QString& pair : variables.split(u';', Qt::SkipEmptyParts)) {
        // Only the first '=' splits, so a value may itself contain '='. "container=" gives the
        // name "container" with an empty value.
        const qsizetype eq = pair.indexOf(u'=');
        // Covers both bad forms: -1 when there is no '=' and 0 when the name is empty. Throwing
        // makes a typing error in a table fail loudly instead of testing some other environment.
        if (eq <= 0)
            throw std::invalid_argument("a variable must be written NAME=value");
        env.set(pair.left(eq), pair.mid(eq + 1));
    }
    return env;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data is not a test itself: it fills the
// table for the slot of the same name, which then runs once per row.
class TestEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktop_data() {
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("gnome");
        QTest::addColumn<bool>("tiling");

        // An unset variable and an empty one give the same result: a list holding one empty text,
        // not an empty list.
        QTest::newRow("unset") << "" << QStringList{""} << false << false;
        QTest::newRow("empty") << "XDG_SESSION_DESKTOP=" << QStringList{""} << false << false;
        // The value is split at ':' and lower-cased, giving "ubuntu" and "gnome". One matching
        // piece is enough, wherever it stands.
        QTest::newRow("ubuntu:GNOME") << "XDG_SESSION_DESKTOP=ubuntu:GNOME"
                                      << QStringList{"ubuntu", "gnome"} << true << false;
        // A piece has to match as a whole; a mere prefix such as the "gnome" in "gnome-xorg" does
        // not count.
        QTest::newRow("gnome-xorg is not gnome")
            << "XDG_SESSION_DESKTOP=gnome-xorg" << QStringList{"gnome-xorg"} << false << false;
        QTest::newRow("I3 is tiling")
            << "XDG_SESSION_DESKTOP=I3" << QStringList{"i3"} << false << true;
        QTest::newRow("hyprland") << "XDG_SESSION_DESKTOP=Hyprland" << QStringList{"hyprland"}
                                  << false << true;
        QTest::newRow("awesome") << "XDG_SESSION_DESKTOP=awesome" << QStringList{"awesome"} << false
                                 << true;
        QTest::newRow("sway is not tiling")
            << "XDG_SESSION_DESKTOP=sway" << QStringList{"sway"} << false << false;
        // ": gnome::i3" splits into "", " gnome", "" and "i3". The leading space keeps the second
        // piece from matching gnome, while the last one still makes the desktop a tiling one.
        QTest::newRow("empty pieces kept, nothing trimmed")
            << "XDG_SESSION_DESKTOP=: gnome::i3" << QStringList{"", " gnome", "", "i3"} << false
            << true;
        QTest::newRow("other variables ignored")
            << "DESKTOP_SESSION=gnome;XDG_CURRENT_DESKTOP=i3" << QStringList{""} << false << false;
    }
    void desktop() {
        QFETCH(QString, variables);
        QFETCH(QStringList, names);
        QFETCH(bool, gnome);
        QFETCH(bool, tiling);
        const FakeEnvironment env = environment(QStringLiteral("Linux"), variables);
        QCOMPARE(_get_desktop(env), names);
        QCOMPARE(_is_gnome(env), gnome);
        QCOMPARE(_is_tiling_wm(env), tiling);

        // The default argument reads the installed reader.
        EnvironmentOverride guard(env);
        QCOMPARE(_is_gnome(), gnome);
    }

    void sandbox_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QString>("sandbox"); // "" for none

        QTest::newRow("plain Linux") << "Linux"
                                     << ""
                                     << "";
        // Being present is what counts: "container=" has an empty value and still means Flatpak.
        QTest::newRow("container empty") << "Linux"
                                         << "container="
                                         << "Flatpak";
        QTest::newRow("container wins over SNAP") << "Linux"
                                                  << "container=flatpak;SNAP=/snap/x"
                                                  << "Flatpak";
        // SNAP rules out the AppImage answer and gives no sandbox of its own. Together with the
        // row above, the precedence is container, then SNAP, then APPIMAGE.
        QTest::newRow("SNAP and APPIMAGE") << "Linux"
                                           << "SNAP=/snap/x;APPIMAGE=/a"
                                           << "";
        QTest::newRow("APPIMAGE") << "Linux"
                                  << "APPIMAGE=/tmp/x.AppImage"
                                  << "AppImage";
        QTest::newRow("APPIMAGE empty") << "Linux"
                                        << "APPIMAGE="
                                        << "AppImage";
        // The variables matter only under the exact system name "Linux"; the rows from here on set
        // container under other names, one differing just in case, and expect no sandbox.
        QTest::newRow("container on Windows") << "Windows"
                                              << "container="
                                              << "";
        QTest::newRow("container on macOS") << "Darwin"
                                            << "container=;APPIMAGE=x"
                                            << "";
        QTest::newRow("lower-case linux is not Linux") << "linux"
                                                       << "container="
                                                       << "";
    }
    void sandbox() {
        QFETCH(QString, sandbox);
        QFETCH(QString, os);
        QFETCH(QString, variables);
        const FakeEnvironment env = environment(os, variables);
        // The empty table text has to become nullopt, because an optional holding an empty text
        // does not compare equal to an empty optional.
        const std::optional<QString> expected =
            sandbox.isEmpty() ? std::nullopt : std::optional<QString>(sandbox);
        QCOMPARE(get_sandbox_type(env), expected);

        EnvironmentOverride guard(env);
        QCOMPARE(get_sandbox_type(), expected);
        // These two take only Params, so the installed reader is their way to the environment and
        // the guard must already be in place. For an AppImage both answer false: it is a sandbox,
        // but not Flatpak.
        QCOMPARE(_hide_for_sandbox(Params()), !expected.has_value());
        QCOMPARE(_show_for_flatpak(Params()), sandbox == u"Flatpak");
    }

    void override_restores_previous_reader() {
        FakeEnvironment outer(QStringLiteral("Windows"));
        FakeEnvironment inner(QStringLiteral("Darwin"));
        // The address is kept rather than the system name, since the final check is that the very
        // same reader object is back.
        const EnvironmentReader* system = &EnvironmentReader::current();
        {
            // The inner blocks matter: each guard puts the earlier reader back when its scope
            // ends, so the names go Darwin, then Windows, then the first reader again.
            EnvironmentOverride a(outer);
            {
                EnvironmentOverride b(inner);
                QCOMPARE(EnvironmentReader::current().os_name(), QStringLiteral("Darwin"));
            }
            QCOMPARE(EnvironmentReader::current().os_name(), QStringLiteral("Windows"));
        }
        QCOMPARE(&EnvironmentReader::current(), system);
    }

    void system_reader_reads_the_process() {
        const SystemEnvironment env;
        QCOMPARE(env.variable(QStringLiteral("LW_SURELY_NOT_SET_ANYWHERE")), std::nullopt);
        // Needs QT_QPA_PLATFORM=offscreen in the environment of the test process; nothing in this
        // test sets it.
        QCOMPARE(env.variable(QStringLiteral("QT_QPA_PLATFORM")),
                 std::optional<QString>(QStringLiteral("offscreen")));
        QCOMPARE(env.platform_name(), QStringLiteral("offscreen"));
        // A function given to the constructor decides the platform name, even though the variable
        // says "offscreen".
        QCOMPARE(SystemEnvironment([] { return QStringLiteral("wayland"); }).platform_name(),
                 QStringLiteral("wayland"));
#ifdef Q_OS_LINUX
        QCOMPARE(env.os_name(), QStringLiteral("Linux"));
#endif
    }

    void prepare_file_for_writing_existing_directory() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString file = tmp.filePath(QStringLiteral("data.txt"));
        prepare_file_for_writing(file);
        // Preparing concerns the folder only: the file itself must not be created, and the listing
        // below must show no leftovers.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void prepare_file_for_writing_creates_missing_directories() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString file = tmp.filePath(QStringLiteral("a/b/c/data.txt"));
        prepare_file_for_writing(file);
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("a/b/c"))).isDir());
        QVERIFY(!QFile::exists(file));
    }

    void prepare_file_for_writing_relative_path() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The current directory belongs to the whole process and has to be restored for the tests
        // that follow.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        prepare_file_for_writing(QStringLiteral("x/y/log.txt"));
        // The result is stored, not checked at once: a failing QVERIFY returns from the slot,
        // which would skip the restore and leave the process in a directory that QTemporaryDir
        // removes.
        const bool made = QFileInfo(tmp.filePath(QStringLiteral("x/y"))).isDir();
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(made);
    }

    void prepare_file_for_writing_under_a_regular_file_fails() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QFile blocker(tmp.filePath(QStringLiteral("plain")));
        // Opening for writing creates the file, so "plain" exists as a regular file and
        // "plain/sub" cannot be made beneath it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString directory = tmp.filePath(QStringLiteral("plain/sub"));
        // Caught by hand because the message is compared too. It names the wanted directory first
        // and then the blocking part, here "plain". QFAIL returns from the slot if nothing is
        // thrown.
        try {
            prepare_file_for_writing(directory + QStringLiteral("/data.txt"));
            QFAIL("no error");
        } catch (const IoError& e) {
            // The cause names the part of the path that is no folder.
            QCOMPARE(e.message(), QStringLiteral("Could not create the directory ") +
                                      QDir::toNativeSeparators(directory) + QStringLiteral(": ") +
                                      QDir::toNativeSeparators(blocker.fileName()) +
                                      QStringLiteral(" is not a folder"));
        }
    }
};

// Runs with a QCoreApplication, so no GUI application is created. The moc include that follows is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEnvironment)
#include "tst_environment.moc"
