// The screen capture: which capture program it settles on, tried with fake programs on a search
// path of the test's own (small shell scripts that write a picture, a black picture, nothing,
// or never end), and what a screenshot leaves in the report's folder.

#include "lw/core/base/errors.h"
#include "lw/e2e/screenshot.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

/// A scratch working directory with "test-results/" and a folder of fake capture programs that
/// is the whole executable search path while the fixture lives: the real programs are out of
/// reach. Every fake program notes its name and arguments in "calls.txt".
class FakeCapturePrograms {
public:
    // PATH and the working directory are saved in the initialisers, before the body replaces both.
    // They are process-wide, so only one such fixture should live at a time.
    FakeCapturePrograms() : _old_path(qgetenv("PATH")), _old_cwd(QDir::currentPath()) {
        QDir root(_dir.path());
        root.mkdir(QStringLiteral("bin"));
        root.mkdir(QStringLiteral("test-results"));
        // Two pictures of the same size: a red one that passes as a real screenshot and an
        // all-black one that the trial has to treat as empty.
        QImage colour(40, 30, QImage::Format_RGB32);
        colour.fill(QColor(200, 40, 40));
        colour.save(path(QStringLiteral("colour.png")));
        QImage black(40, 30, QImage::Format_RGB32);
        black.fill(Qt::black);
        black.save(path(QStringLiteral("black.png")));
        // Replaces the search path instead of adding to it, so a capture program installed on the
        // machine can't be found. For the same reason the fake scripts call /bin/cp, /bin/cat and
        // /bin/sleep by full path.
        qputenv("PATH", path(QStringLiteral("bin")).toLocal8Bit());
        // The screenshots go to the relative folder "test-results", which now means the one made
        // above.
        QDir::setCurrent(_dir.path());
    }
    // Both settings are restored before the members are destroyed, so the process is out of the
    // folder when _dir deletes it.
    ~FakeCapturePrograms() {
        QDir::setCurrent(_old_cwd);
        qputenv("PATH", _old_path);
    }
    FakeCapturePrograms(const FakeCapturePrograms&) = delete;
    FakeCapturePrograms& operator=(const FakeCapturePrograms&) = delete;

    // Gives a full path, which the scripts can use whatever directory they run in.
    QString path(const QString& relative) const { return _dir.filePath(relative); }

    /// A program whose shell body runs with $last set to its last argument.
    void add(const QString& program, const QString& body) {
        // Opening for writing truncates, so adding a program under a name already taken replaces
        // its script. One test relies on this to break a program after it was chosen.
        QFile file(path(QStringLiteral("bin/") + program));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The loop without a list walks over the script's arguments and leaves the last one in
        // $last. The call is noted before the body runs, so a program that fails or hangs is
        // recorded too. The three-argument arg() fills all places in one pass, so a "%1" inside
        // the body is not replaced.
        const QString script = QStringLiteral("#!/bin/sh\n"
                                              "echo \"%1 $*\" >> '%2'\n"
                                              "for last; do :; done\n"
                                              "%3\n")
                                   .arg(program, path(QStringLiteral("calls.txt")), body);
        file.write(script.toUtf8());
        // The script has to be complete and closed before it is started: some systems refuse to
        // execute a file that is open for writing.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    /// Writes the coloured picture to its last argument.
    void add_working(const QString& program, const QString& exit = QStringLiteral("exit 0")) {
        // The picture is copied before the exit line is reached, so with "exit 3" the program
        // leaves a good picture and still reports failure.
        add(program, QStringLiteral("/bin/cp '%1' \"$last\"\n%2")
                         .arg(path(QStringLiteral("colour.png")), exit));
    }
    void add_black(const QString& program) {
        add(program,
            QStringLiteral("/bin/cp '%1' \"$last\"").arg(path(QStringLiteral("black.png"))));
    }

    // Lists the recorded calls, oldest first, as the program name and its arguments joined by
    // blanks. No "calls.txt" means that no program was started. An argument with line breaks in it
    // spreads over several entries.
    QStringList calls() const {
        QFile file(path(QStringLiteral("calls.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Cuts each line at its first blank: "scrot --silent x.png" gives "scrot".
    QStringList called_programs() const {
        QStringList programs;
        for (const QString& call : calls())
            programs << call.section(u' ', 0, 0);
        return programs;
    }
    // Sorted by name, so the expected lists must be in that order too: "-window-border.png" comes
    // before "-window.png" because "-" sorts before ".".
    QStringList results() const {
        return QDir(path(QStringLiteral("test-results"))).entryList(QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir _dir;
    QByteArray _old_path;
    QString _old_cwd;
};

// Drops the debug lines, so tests can compare the rest of the log as an exact list without being
// tied to its details.
QStringList warnings_and_infos(const lw::test::LogCapture& log) {
    QStringList lines;
    for (const QString& line : log.lines())
        if (!line.startsWith(QStringLiteral("DEBUG")))
            lines << line;
    return lines;
}

} // namespace

// Each test puts fake programs on the search path and then makes a Screenshot, whose constructor
// tries the capture methods and keeps the first that works. The tests then look at the chosen
// method, the recorded calls, the log and the files left over. The fixture has to be made before
// the Screenshot, or the machine's own programs would be tried.
class TestScreenshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_first_program_that_gives_a_picture_is_kept() {
        FakeCapturePrograms fake;
        // scrot is missing; gnome-screenshot gives a black picture; xfce4-screenshooter fails
        // with a status but writes a good picture; import would work too
        fake.add_black(QStringLiteral("gnome-screenshot"));
        // A good picture with a failing status: the picture decides, not the status, so this
        // program has to be chosen.
        fake.add_working(QStringLiteral("xfce4-screenshooter"), QStringLiteral("exit 3"));
        fake.add_working(QStringLiteral("import"));
        lw::test::LogCapture log;

        // The trials all happen in this constructor; the argument is the time limit for a program.
        lw::Screenshot screenshot(5s);

        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_xfce4_screenshooter"));
        // Spectacle's active-window mode has a trial of its own, whatever method was chosen for
        // the whole screen. It isn't on the path here, so that trial fails and leaves the last
        // warning below.
        QVERIFY(!screenshot.spectacle_works());
        // scrot is missing, so it left no call, and import was never started because the search
        // ends at the first method that works.
        QCOMPARE(fake.called_programs(), QStringList({QStringLiteral("gnome-screenshot"),
                                                      QStringLiteral("xfce4-screenshooter")}));
        // The order counts: a program that can't be run "failed", while one that wrote a black
        // picture "resulted in an empty image".
        QCOMPARE(warnings_and_infos(log),
                 QStringList({
                     QStringLiteral("WARNING lw.e2e.screenshot: Taking screenshot via _take_scrot "
                                    "failed"),
                     QStringLiteral("WARNING lw.e2e.screenshot: Taking screenshot via "
                                    "_take_gnome_screenshot resulted in an empty image"),
                     QStringLiteral("INFO lw.e2e.screenshot: Screenshot method "
                                    "_take_xfce4_screenshooter works"),
                     QStringLiteral("WARNING lw.e2e.screenshot: Taking screenshot via "
                                    "_take_spectacle_active failed"),
                 }));
        QCOMPARE(fake.results(), QStringList()); // no trial file stays, not even the black one
        // Entry 1 is the xfce4-screenshooter call, and its last word is the trial file's path.
        const QString trial = fake.calls().at(1).section(u' ', -1);
        // Six digits of which the first is not zero, that is a number from 100000 to 999999.
        QVERIFY2(QRegularExpression(QStringLiteral("^test-results/check-[1-9][0-9]{5}\\.png$"))
                     .match(trial)
                     .hasMatch(),
                 qPrintable(trial));
        QVERIFY(fake.calls().at(1).startsWith(QStringLiteral("xfce4-screenshooter --fullscreen "
                                                             "--save test-results/check-")));

        // The chosen program still ends with status 3 here, and its picture is again accepted. The
        // name gets "-full.png" appended.
        screenshot.take_screen(QStringLiteral("01-backlog"));
        QCOMPARE(fake.results(), QStringList({QStringLiteral("01-backlog-full.png")}));
    }

    void a_program_that_does_not_end_is_stopped_at_the_time_limit() {
        FakeCapturePrograms fake;
        // With exec the shell becomes the sleep, so stopping the started process stops the sleep
        // as well. As a child of the shell it could live on after the shell was killed.
        fake.add(QStringLiteral("scrot"), QStringLiteral("exec /bin/sleep 30"));
        fake.add_working(QStringLiteral("gnome-screenshot"));
        lw::test::LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();

        // The limit holds for the working program too, so it has to be long enough for a small
        // script to copy a file.
        lw::Screenshot screenshot(300ms);

        // Ten seconds is far above the 300 ms limit, which leaves room for a slow machine, and far
        // below the 30 s sleep, so waiting for the program's own end would fail here.
        QVERIFY2(elapsed.elapsed() < 10'000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_gnome_screenshot"));
        // messages() gives the bare text, without the level and category that lines() puts in
        // front.
        QVERIFY(
            log.messages().contains(QStringLiteral("Taking screenshot via _take_scrot failed")));
        QCOMPARE(fake.results(), QStringList());
    }

    void the_capture_programs_are_tried_in_order_with_their_arguments_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("arguments");
        // the path is always test-results/check-NNNNNN.png, written here as PATH
        QTest::newRow("scrot") << "scrot"
                               << "_take_scrot"
                               << "--silent --overwrite PATH";
        QTest::newRow("magick") << "magick"
                                << "_take_imagemagick2"
                                << "import -window root PATH";
        QTest::newRow("ksnip") << "ksnip"
                               << "_take_ksnip"
                               << "--fullscreen --saveto PATH";
        QTest::newRow("spectacle") << "spectacle"
                                   << "_take_spectacle"
                                   << "--fullscreen --background --nonotify --output PATH";
        QTest::newRow("nircmdc") << "nircmdc"
                                 << "_take_nircmd"
                                 << "savescreenshot PATH";
        QTest::newRow("screencapture") << "screencapture"
                                       << "_take_screencapture"
                                       << "PATH";
    }
    // Only the row's program is on the path, so the methods tried before it fail without a
    // recorded call, and the first entry is the trial of interest.
    void the_capture_programs_are_tried_in_order_with_their_arguments() {
        QFETCH(QString, program);
        QFETCH(QString, method);
        QFETCH(QString, arguments);
        FakeCapturePrograms fake;
        fake.add_working(program);

        lw::Screenshot screenshot(5s);

        QCOMPARE(screenshot.method_name(), method);
        // value(0) gives an empty string when nothing was called, so the comparison below fails
        // with a readable difference instead of an assertion on the index.
        QString call = fake.calls().value(0);
        // The trial file's number differs from run to run; putting PATH in its place makes the
        // call comparable with the row.
        call.replace(QRegularExpression(QStringLiteral("test-results/check-[0-9]{6}\\.png")),
                     QStringLiteral("PATH"));
        QCOMPARE(call, program + u' ' + arguments);
    }

    void a_screen_dump_is_converted_by_a_second_program() {
        FakeCapturePrograms fake;
        // xwd writes its dump (here the picture itself); convert rewrites it in place
        fake.add(
            QStringLiteral("xwd"),
            QStringLiteral("/bin/cp '%1' \"$last\"").arg(fake.path(QStringLiteral("black.png"))));
        // The dump is the black picture and convert puts the coloured one over it. If the trial
        // looked at the file before the conversion, the method would be rejected as giving an
        // empty image.
        fake.add_working(QStringLiteral("convert"));

        lw::Screenshot screenshot(5s);

        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_xwd"));
        const QStringList calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        // The random path is taken from the first call and expected in the second, which shows
        // that both programs work on the same file.
        const QString path = calls.at(0).section(u' ', -1);
        QCOMPARE(calls.at(0), QStringLiteral("xwd -root -out ") + path);
        // The "xwd:" prefix tells ImageMagick the input's format, needed because the file is named
        // .png while it holds a dump. The output has no prefix, so the ending decides.
        QCOMPARE(calls.at(1), QStringLiteral("convert xwd:") + path + u' ' + path);
    }

    void flameshot_writes_the_picture_to_its_output() {
        FakeCapturePrograms fake;
        // This fake writes the picture to standard output and gets no path, so the file can only
        // come from the caller saving that output.
        fake.add(QStringLiteral("flameshot"),
                 QStringLiteral("/bin/cat '%1'").arg(fake.path(QStringLiteral("colour.png"))));

        lw::Screenshot screenshot(5s);

        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_flameshot"));
        QCOMPARE(fake.calls(), QStringList({QStringLiteral("flameshot screen -r")}));
    }

    void powershell_gets_the_path_from_its_environment_not_its_script() {
        FakeCapturePrograms fake;
        // The body ignores $last and copies to the environment variable, so the trial succeeds
        // only if that variable holds the trial file's path.
        fake.add(QStringLiteral("powershell"),
                 QStringLiteral("/bin/cp '%1' \"$LW_SCREENSHOT_PATH\"")
                     .arg(fake.path(QStringLiteral("colour.png"))));

        lw::Screenshot screenshot(5s);

        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_powershell"));
        // The script passed to -Command may hold line breaks, which calls() would split into
        // several entries; joining puts the call together again.
        const QString call = fake.calls().join(u'\n');
        QVERIFY(call.startsWith(QStringLiteral("powershell -Command ")));
        QVERIFY(call.contains(QStringLiteral("\"$env:LW_SCREENSHOT_PATH\"")));
        QVERIFY(call.contains(QStringLiteral("FromLTRB(0, 0, 2880, 1800)")));
        // The path must not be pasted into the script text, where its characters would be read as
        // PowerShell code.
        QVERIFY2(!call.contains(QStringLiteral("test-results")), qPrintable(call));
    }

    void the_framed_window_is_taken_where_spectacle_works() {
        FakeCapturePrograms fake;
        fake.add_working(QStringLiteral("spectacle"));
        QWidget window;
        // The object's name is what the log line below calls the window.
        window.setObjectName(QStringLiteral("main_window"));
        window.resize(120, 80);
        lw::test::LogCapture log;

        lw::Screenshot screenshot(5s);
        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_spectacle"));
        QVERIFY(screenshot.spectacle_works());
        // One call leaves two pictures: the window as Qt draws it, and the window with its frame
        // as spectacle takes it.
        screenshot.take_window(QStringLiteral("05-focus"), window);

        QCOMPARE(fake.results(), QStringList({QStringLiteral("05-focus-window-border.png"),
                                              QStringLiteral("05-focus-window.png")}));
        // The fake programs' picture is 40 by 30, so a size of 120 by 80 shows that this file was
        // drawn from the widget and not by spectacle.
        QCOMPARE(QImage(fake.path(QStringLiteral("test-results/05-focus-window.png"))).size(),
                 QSize(120, 80));
        // The last call is the one for the framed picture; the earlier ones are the constructor's
        // trials.
        QCOMPARE(fake.calls().last(),
                 QStringLiteral("spectacle --activewindow --background --nonotify --output "
                                "test-results/05-focus-window-border.png"));
        QVERIFY(log.messages().contains(
            QStringLiteral("Taking screenshot test-results/05-focus-window.png of window "
                           "main_window using Qt")));
    }

    void without_a_capture_program_only_the_window_is_taken() {
        FakeCapturePrograms fake;
        QWidget window;
        window.resize(50, 40);
        lw::test::LogCapture log;

        lw::Screenshot screenshot(5s);
        QCOMPARE(screenshot.method_name(), std::nullopt);
        // Every failed trial leaves one warning, so this number has to be changed when a capture
        // method is added or taken out.
        QCOMPARE(log.lines().filter(QStringLiteral("WARNING")).size(), 13);
        // Drops the trials' warnings, so the check at the end sees only what the two calls below
        // log.
        log.clear();
        screenshot.take_window(QStringLiteral("18-main-light"), window);
        screenshot.take_screen(QStringLiteral("18-main-light"));

        // The window picture needs no capture program. The framed one and the full screen are left
        // out without an exception.
        QCOMPARE(fake.results(), QStringList({QStringLiteral("18-main-light-window.png")}));
        QCOMPARE(log.lines().filter(QStringLiteral("WARNING")),
                 QStringList({QStringLiteral("WARNING lw.e2e.screenshot: Tried to take screenshot "
                                             "18-main-light, but couldn't find how to do it")}));
    }

    void a_failure_of_the_chosen_program_reaches_the_caller() {
        FakeCapturePrograms fake;
        fake.add_working(QStringLiteral("scrot"));
        // The program works during the trial and is chosen; the short limit matters only after its
        // script is replaced.
        lw::Screenshot screenshot(300ms);
        QCOMPARE(screenshot.method_name(), QStringLiteral("_take_scrot"));
        // Takes the place of the working script under the same name. The choice was made in the
        // constructor and is not made again, so take_screen() starts this one.
        fake.add(QStringLiteral("scrot"), QStringLiteral("exec /bin/sleep 30"));

        // A failure during the trials is only logged, because another method may work. Once a
        // method is chosen, its failure is thrown to the caller.
        QVERIFY_THROWS_EXCEPTION(lw::IoError,
                                 screenshot.take_screen(QStringLiteral("02-pomodoro")));
    }

    // The rows fix the rule from both sides: 100 characters pass and 101 don't; a dot or a minus
    // sign is allowed inside a name, but not as its first character.
    void screenshot_names_are_checked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("numbered words") << "24-import-CSV" << true;
        QTest::newRow("blanks and signs") << "Tom & Jerry's (v1.2), draft_3+" << true;
        QTest::newRow("100 characters") << QString(100, u'a') << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("101 characters") << QString(101, u'a') << false;
        QTest::newRow("a folder") << "../outside" << false;
        QTest::newRow("an absolute path") << "/tmp/x" << false;
        QTest::newRow("a Windows path") << "..\\x" << false;
        QTest::newRow("hidden file") << ".hidden" << false;
        QTest::newRow("an option") << "-rf" << false;
        QTest::newRow("leading blank") << " x" << false;
        QTest::newRow("markup") << "<b>x</b>" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("line feed") << "a\nb" << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9") << false;
        QTest::newRow("drive") << "c:x" << false;
    }
    void screenshot_names_are_checked() {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        // An allowed name has nothing to compare: an exception from the check would fail the test
        // by itself.
        if (allowed) {
            lw::check_screenshot_name(name);
            return;
        }
        FakeCapturePrograms fake;
        // With a working program in place, the refusal below can only come from the name and not
        // from a missing way to take the picture.
        fake.add_working(QStringLiteral("scrot"));
        lw::Screenshot screenshot(5s);
        QWidget window;
        QVERIFY_THROWS_EXCEPTION(lw::ValueError, lw::check_screenshot_name(name));
        // Both methods have to check the name themselves, since a caller may not have called
        // check_screenshot_name() first.
        QVERIFY_THROWS_EXCEPTION(lw::ValueError, screenshot.take_screen(name));
        QVERIFY_THROWS_EXCEPTION(lw::ValueError, screenshot.take_window(name, window));
        // The name is refused before anything is written, and the constructor's trial file is gone
        // as well.
        QCOMPARE(fake.results(), QStringList());
    }
};

// The tests create widgets, which need a full application object; the guiless main of the other
// test programs would not do.
QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
