// The plain rules of the application shell, checked with tables: the theme variables and the
// filled style sheet, the log plan and its file, the versions text, the error report and its
// form encoding, the upgrade plan and the ignored releases.

#include "lw/core/base/errors.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/desktop/application/exception_report.h"
#include "lw/desktop/application/log_setup.h"
#include "lw/desktop/application/theme.h"
#include "lw/desktop/application/upgrade.h"
#include "resources/resource_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace lw;

namespace {

// The fonts are the same for each theme, and the tests below rely on them: main size "10" becomes
// "10pt" and a subtext of "7.5pt", and the header family is found as "Serif".
std::shared_ptr<MockSettings> settings_with_theme(const QString& theme) {
    auto settings = make_emitter<MockSettings>();
    settings->set({{QStringLiteral("Application.theme"), theme},
                   {QStringLiteral("Application.font_main_family"), QStringLiteral("Noto Sans")},
                   {QStringLiteral("Application.font_header_family"), QStringLiteral("Serif")},
                   {QStringLiteral("Application.font_main_size"), QStringLiteral("10")},
                   {QStringLiteral("Application.font_header_size"), QStringLiteral("24")}});
    return settings;
}

// Takes paths on disk as well as ":/" paths into the resources, and decodes the bytes as UTF-8.
QString read_all(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TstShellRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test. The style template is read from a ":/" path,
    // so the bundle has to be registered by then.
    void initTestCase() { register_resource_bundle(); }

    // --- Themes ---

    void subtext_size_data() {
        // The subtext has three quarters of the main size, written with at least one decimal and
        // as many as it needs: 12 gives "9.0pt", 11 gives "8.25pt".
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("subtext");
        QTest::newRow("10") << "10"
                            << "7.5pt";
        QTest::newRow("12") << "12"
                            << "9.0pt";
        QTest::newRow("11") << "11"
                            << "8.25pt";
        QTest::newRow("3") << "3"
                           << "2.25pt";
    }
    void subtext_size() {
        QFETCH(QString, main);
        QFETCH(QString, subtext);
        // The qualifier is needed: inside the class the plain name means this test slot, which
        // hides the function of the same name.
        QCOMPARE(lw::subtext_size(main), subtext);
    }

    void themes_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("icon_theme");
        QTest::addColumn<bool>("dark");
        // In this table the dark icons go with exactly the themes whose primary background is
        // dark; "mixed" icons count as light here. A new theme needs a row with both values.
        const struct {
            const char* theme;
            const char* icons;
            bool dark;
        } rows[] = {
            {"light", "light", false},
            {"very-light", "light", false},
            {"very-light-dark-focus", "light", false},
            {"dark", "dark", true},
            {"very-dark", "dark", true},
            {"mixed", "mixed", false},
            {"reddit", "light", false},
            {"reddit-dark-focus", "light", false},
            {"desert", "mixed", false},
            {"beach", "mixed", false},
            {"terra", "dark", true},
            {"motel", "mixed", false},
            {"lime", "light", false},
            {"resort", "mixed", false},
            {"purple", "dark", true},
            {"highlight", "dark", true},
        };
        for (const auto& row : rows)
            QTest::newRow(row.theme)
                << QString::fromLatin1(row.theme) << QString::fromLatin1(row.icons) << row.dark;
    }
    void themes() {
        QFETCH(QString, theme);
        QFETCH(QString, icon_theme);
        QFETCH(bool, dark);
        // The variables are an ordered list of pairs, not a map: the checks below fix the number
        // of entries and the places of some, so an added or moved variable has to be followed
        // here.
        const ThemeVariables variables = read_theme_variables(*settings_with_theme(theme));
        QCOMPARE(variables.size(), 17);
        QCOMPARE(variables.first().first, QStringLiteral("ICON_THEME"));
        QCOMPARE(theme_value(variables, "ICON_THEME"), icon_theme);
        // Darkness is derived from the theme's primary background colour, not from its name or its
        // icon theme.
        QCOMPARE(is_dark_color(theme_value(variables, "PRIMARY_BG_COLOR")), dark);
        QCOMPARE(variables.at(12), (QPair<QString, QString>{"FONT_HEADER_FAMILY", "Serif"}));
        QCOMPARE(variables.at(15), (QPair<QString, QString>{"FONT_MAIN_SIZE", "10pt"}));
        // Not a setting of its own but derived from the main size: 10 * 0.75 = 7.5.
        QCOMPARE(variables.at(16), (QPair<QString, QString>{"FONT_SUBTEXT_SIZE", "7.5pt"}));
        // Fills the real template, so a font or colour placeholder that the list of variables does
        // not cover would remain in the text and be found below.
        const QString style = fill_style_template(read_all(":/style-template.qss"), variables);
        QVERIFY(!style.contains(u"$FONT_"));
        QVERIFY(!style.contains(u"_COLOR"));
    }

    void lightness_edges_data() {
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("dark");
        // All three channels are 0x80 = 128, the lowest whole lightness that counts as light; 0x7f
        // = 127 in the next row is the highest that counts as dark.
        QTest::newRow("128 is light") << "#808080" << false;
        QTest::newRow("127 is dark") << "#7f7f7f" << true;
        // Lightness is the mean of the largest and the smallest channel: (255 + 0) / 2 = 127.5,
        // which still counts as light and so must not be cut down to 127. A mean of all three
        // channels would be 85 and dark.
        QTest::newRow("mean of max and min") << "#ff0000" << false;
        // Largest 0xEF = 239, smallest 0x70 = 112: the mean is 175.5, rounded to the 176 of the
        // row's name and well on the light side.
        QTest::newRow("beach 176") << "#E2EF70" << false;
    }
    void lightness_edges() {
        QFETCH(QString, color);
        QFETCH(bool, dark);
        QCOMPARE(is_dark_color(color), dark);
    }

    void dark_style_sheet() {
        const QString style = fill_style_template(
            read_all(":/style-template.qss"), read_theme_variables(*settings_with_theme("dark")));
        // Looks for the colour only within 120 characters from the first mention of the header, so
        // that white text in some other rule does not satisfy the check. A longer rule with the
        // colour further down would need a wider window.
        const qsizetype header = style.indexOf(u"#headerText");
        QVERIFY(header >= 0);
        QVERIFY(style.mid(header, 120).contains(u"color: #ffffff"));
        // The icon theme is filled in as a folder of the resource path, so its value has to match
        // a folder name.
        QVERIFY(style.contains(u":/icons/dark/24x24/tool-search.svg"));
        QVERIFY(style.contains(u"font-size: 10pt"));
    }

    // A name without a value stays as written, dollar sign included. Of "$$ICON_THEME" only the
    // second dollar belongs to the placeholder, so the first one remains before "dark".
    void unknown_placeholder_stays() {
        const QString filled = fill_style_template(
            QStringLiteral("a: $ICON_THEME; b: $NOT_A_VARIABLE; c: $$ICON_THEME"),
            {{"ICON_THEME", "dark"}});
        QCOMPARE(filled, QStringLiteral("a: dark; b: $NOT_A_VARIABLE; c: $dark"));
    }

    void unknown_theme_fails() {
        QVERIFY_THROWS_EXCEPTION(ValueError, read_theme_variables(*settings_with_theme("nope")));
    }

    void row_height() { QCOMPARE(row_height_for(17), 25); }

    // --- Logging ---

    void log_plan_data() {
        // The numbers are the values of the levels: 10 for DEBUG, 30 for WARNING, 40 for ERROR.
        // The setting decides the root and file levels, while the console has a level of its own.
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("console");
        QTest::newRow("warning") << false << "WARNING" << 30 << 30;
        // The console stays at 30 even where the setting asks for less output, and in the next row
        // also where it asks for more.
        QTest::newRow("error") << false << "ERROR" << 40 << 30;
        QTest::newRow("debug level") << false << "DEBUG" << 10 << 30;
        // The option overrides the stored ERROR and is the one case here in which the console,
        // too, goes down to 10.
        QTest::newRow("--debug wins") << true << "ERROR" << 10 << 10;
    }
    void log_plan() {
        QFETCH(bool, debug);
        QFETCH(QString, level);
        QFETCH(int, root);
        QFETCH(int, console);
        const LogPlan plan = plan_logging(debug, level, QStringLiteral("/tmp/x.log"));
        QCOMPARE(int(plan.root), root);
        // The file has no column of its own in the table because it takes the root's level in each
        // row.
        QCOMPARE(int(plan.file), root);
        QCOMPARE(int(plan.console), console);
        QCOMPARE(plan.file_path, QStringLiteral("/tmp/x.log"));
    }

    // An unknown level name is an error and is not replaced by a default.
    void bad_log_level_fails() {
        QVERIFY_THROWS_EXCEPTION(ValueError, plan_logging(false, "LOUD", "/tmp/x.log"));
    }

    // The given name is relative and means an existing folder, so the plan puts the file
    // larkwell.log into it and returns a full path based on the current folder. That is why the
    // folder is made before the plan.
    void log_file_in_a_folder() {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        QDir().mkdir("logs");
        QCOMPARE(plan_logging(false, "WARNING", "logs").file_path,
                 QDir(dir.path()).filePath("logs/larkwell.log"));
    }

    // The file is appended to, its folders are made, and after a change the old file gets
    // nothing more while the new one gets every record once.
    void log_files() {
        QTemporaryDir dir;
        const QString first = QDir(dir.path()).filePath("a/b/first.log");
        // Only the first log's folder is made here, because a file has to be in it already.
        // "new/folder" of the second log is left to install_logging.
        QDir().mkpath(QDir(dir.path()).filePath("a/b"));
        {
            QFile existing(first);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("kept\n");
        }
        const Logger log(QStringLiteral("lw.test.shell"));
        install_logging(plan_logging(false, "DEBUG", first));
        log.debug(QStringLiteral("one"));
        const QString second = QDir(dir.path()).filePath("new/folder/second.log");
        // Replaces the first log while the same Logger object stays in use: loggers write to
        // whatever is installed at the time. The level rises to INFO, so the debug record that
        // follows must reach neither file.
        install_logging(plan_logging(false, "INFO", second));
        log.debug(QStringLiteral("dropped"));
        log.info(QStringLiteral("two"));
        // Sink and level are shared by the whole process, so they are put back before the test
        // ends; later records must not go to a file in a folder that is about to be removed.
        Logger::set_sink(Logger::default_sink());
        Logger::set_level(LogLevel::Warning);

        const QStringList first_lines = read_all(first).split(u'\n', Qt::SkipEmptyParts);
        // The line from before and "one"; a third line would mean that the old file was emptied of
        // nothing but still written to after the change.
        QCOMPARE(first_lines.size(), 2);
        QCOMPARE(first_lines.at(0), QStringLiteral("kept"));
        // The format of a record: date, time with milliseconds after a comma, logger name, level
        // and message, separated by " - ". Both anchors are there so that nothing may stand before
        // or after it on the line.
        QVERIFY(
            QRegularExpression(
                QStringLiteral(
                    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - lw\.test\.shell - DEBUG - one$)"))
                .match(first_lines.at(1))
                .hasMatch());
        const QStringList second_lines = read_all(second).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(second_lines.size(), 1);
        QVERIFY(second_lines.at(0).endsWith(u" - lw.test.shell - INFO - two"));
    }

    // A new log that cannot be opened keeps the one before, at the new levels: nothing is lost
    // to a file that was closed first. The error names the folder and the system's cause.
    void a_log_that_cannot_be_opened_keeps_the_one_before() {
        QTemporaryDir dir;
        const QString first = QDir(dir.path()).filePath("first.log");
        // A plain file where the log's path needs a folder: making "blocker/logs" then fails with
        // "Not a directory", whatever rights the user running the test has.
        const QString blocker = QDir(dir.path()).filePath("blocker");
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Logger log(QStringLiteral("lw.test.shell"));
        install_logging(plan_logging(false, "INFO", first));
        log.info(QStringLiteral("one"));
        QString message;
        try {
            // Asks for DEBUG where the first log was at INFO, so that the new level can be told
            // from the old one although the file cannot be opened.
            install_logging(plan_logging(false, "DEBUG", blocker + "/logs/larkwell.log"));
        } catch (const IoError& error) {
            message = error.message();
        }
        // At the first log's INFO this record would be dropped. Finding it in the first file shows
        // both that the file is still in use and that the new level applies.
        log.debug(QStringLiteral("two"));
        Logger::set_sink(Logger::default_sink());
        Logger::set_level(LogLevel::Warning);

        QCOMPARE(message, QStringLiteral("Cannot create the folder %1/logs of the log file: Not a "
                                         "directory")
                              .arg(blocker));
        const QString lines = read_all(first);
        QVERIFY(lines.contains(" - INFO - one\n"));
        QVERIFY(lines.contains(" - DEBUG - two\n"));
        // The failed attempt has not replaced the file in its way by a folder.
        QVERIFY(QFileInfo(blocker).isFile());
    }

    // The log is readable by its owner only, whether new or found readable by others, and
    // bounded: past its limit it becomes the one older file and a new one begins, at start and
    // while the program runs.
    void log_files_are_private_and_bounded_data() {
        // Empty bytes mean that there is no log file before the start, not that there is an empty
        // one.
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("new file, within the limit") << QByteArray() << 3 << false;
        QTest::newRow("readable by others, within the limit") << QByteArray("kept\n") << 3 << false;
        // 5000 bytes are more than the limit of 4096 set in the test, so the file has to be moved
        // aside at the start and the single record begins a new one.
        QTest::newRow("past the limit at start") << QByteArray(5000, 'x') << 1 << true;
        // About 25 records fill a file: one rotation.
        QTest::newRow("past the limit while running") << QByteArray() << 40 << true;
    }
    void log_files_are_private_and_bounded() {
        QFETCH(QByteArray, existing);
        QFETCH(int, records);
        QFETCH(bool, rotated);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("larkwell.log");
        const QString older = rotated_log_path(path);
        QCOMPARE(older, path + ".1");
        {
            // An older file is there from the beginning: a rotation has to replace it, and a run
            // without a rotation must leave it alone.
            QFile old_rotated(older);
            QVERIFY(old_rotated.open(QIODevice::WriteOnly));
            old_rotated.write("the oldest\n");
        }
        if (!existing.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
            // Set explicitly, because the permissions of a new file depend on the umask of the
            // process.
            file.setPermissions(file.permissions() | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther);
        }
        LogPlan plan = plan_logging(false, "INFO", path);
        // A record with a two-digit number takes 160 bytes: 23 for the time, 26 for name, level
        // and separators, 10 for "record 10 ", 100 for the padding and the line break. So 4096
        // bytes hold 25 of them, and 40 records rotate once. With a second rotation the first
        // records would be gone and the count below would fail.
        plan.max_bytes = 4096;
        const Logger log(QStringLiteral("lw.test.shell"));
        install_logging(plan);
        for (int i = 0; i < records; ++i)
            log.info(QStringLiteral("record %1 ").arg(i) + QString(100, u'r'));
        Logger::set_sink(Logger::default_sink());
        Logger::set_level(LogLevel::Warning);

        // The bits that must all be clear on a log: reading and writing for the group and for
        // others.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile(path).permissions() & others, QFileDevice::Permissions());
        // Holds after the run as well as after the start, since a file that would grow past the
        // limit is moved aside.
        QVERIFY(QFileInfo(path).size() <= plan.max_bytes);
        // The blank after the number belongs to the search: without it "record 1" would also be
        // found in "record 10".
        const QString last = QStringLiteral("record %1 ").arg(records - 1);
        QVERIFY(read_all(path).contains(last));
        if (rotated) {
            // There is one older file only, so the rotation has overwritten what was in it.
            QVERIFY(!read_all(older).contains(QStringLiteral("the oldest")));
            // The file moved aside is covered too: in the row with 5000 bytes it was readable by
            // others until the start.
            QCOMPARE(QFile(older).permissions() & others, QFileDevice::Permissions());
            // Nothing lost at the switch: the two files hold every record once.
            const QString both = read_all(older) + read_all(path);
            for (int i = 0; i < records; ++i)
                QCOMPARE(both.count(QStringLiteral("record %1 ").arg(i)), 1);
        } else {
            // Without a rotation the older file keeps its content and the log is appended to,
            // after whatever it held before.
            QCOMPARE(read_all(older), QStringLiteral("the oldest\n"));
            QVERIFY(read_all(path).startsWith(QString::fromUtf8(existing)));
        }
    }

    void versions_text() {
        // The values follow the order of the struct's fields. The compiler's text brings its own
        // label "C++:", while the other labels are added by the function.
        VersionsInfo info{"1.1.0", "6.4.2",     "offscreen", "C++: GCC 12", "debian #1 SMP 12",
                          "None",  "Linux-#1-x"};
        // A "#" gets a blank after it, so "#1" becomes "# 1": GitHub would turn "#1" in the report
        // into a link to an issue.
        QCOMPARE(lw::versions_text(info), QStringLiteral("- Larkwell: 1.1.0\n"
                                                         "- Qt: 6.4.2 (offscreen)\n"
                                                         "- C++: GCC 12\n"
                                                         "- Platform: debian # 1 SMP 12\n"
                                                         "- Sandbox: None\n"
                                                         "- Kernel: Linux-# 1-x\n"));
    }

    // --- The error report ---

    void box_text_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("message") << "bad value"
                                 << "ValueError: bad value\nWe will appreciate it if you click "
                                    "Open to report it on GitHub.";
        // The colon and its blank stay even when there is no message, so the type name is still
        // shown in the same form.
        QTest::newRow("empty message")
            << ""
            << "ValueError: \nWe will appreciate it if you click Open to report it on GitHub.";
    }
    void box_text() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        const ExceptionInfo info = describe_exception(ValueError(message));
        // The type is given without its namespace, as the user sees it in the box and in the title
        // of the report.
        QCOMPARE(info.type_name, QStringLiteral("ValueError"));
        QCOMPARE(unexpected_error_text(info), text);
    }

    void nested_causes_are_in_the_trace() {
        try {
            try {
                throw IoError(QStringLiteral("disk full"));
            } catch (...) {
                // This throws an unnamed type derived from both ValueError and
                // std::nested_exception, which carries the IoError along. The trace still has to
                // call it ValueError.
                std::throw_with_nested(ValueError(QStringLiteral("cannot save")));
            }
        } catch (const std::exception& error) {
            // The error is described from a reference to the base class: a copy would have lost
            // the nested cause. The outer error comes first in the trace and its cause after it.
            const ExceptionInfo info = describe_exception(error);
            QVERIFY(info.trace.startsWith(u"ValueError: cannot save\n"));
            QVERIFY(info.trace.contains(u"IoError: disk full"));
        }
    }

    void form_encoding_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        // These characters pass unchanged, "~" among them; anything else is written as a percent
        // sign and two upper-case hex digits, except the blank.
        QTest::newRow("unreserved") << "aZ09-._~" << QByteArray("k=aZ09-._~");
        // A blank becomes "+", which is why a real plus sign in the next row has to be written as
        // %2B.
        QTest::newRow("blank") << "a b" << QByteArray("k=a+b");
        QTest::newRow("reserved") << "a&b=c/d?#+" << QByteArray("k=a%26b%3Dc%2Fd%3F%23%2B");
        QTest::newRow("line break and star") << "*\n" << QByteArray("k=%2A%0A");
        // Encoding works on the bytes of the UTF-8 text, so this one character gives two escapes,
        // C3 and A9.
        QTest::newRow("UTF-8") << QString::fromUtf8("é") << QByteArray("k=%C3%A9");
    }
    void form_encoding() {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(form_encode({{"k", value}}), encoded);
    }

    void issue_report() {
        const ExceptionInfo info = describe_exception(ValueError(QStringLiteral("bad # value")));
        const QUrl url = issue_report_url(info, QStringLiteral("- Platform: # 1\n"));
        QVERIFY(url.toString(QUrl::FullyEncoded).startsWith(QString::fromLatin1(NEW_ISSUE_URL)));
        // QUrlQuery leaves "+" as it is, so the form's blanks are turned into %20 before parsing.
        // Plus signs of the text itself are %2B at this point and are not touched.
        const QUrlQuery query(url.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
        QCOMPARE(query.queryItems().at(0).first, QStringLiteral("labels"));
        QCOMPARE(query.queryItemValue("labels", QUrl::FullyDecoded), QStringLiteral("exception"));
        QCOMPARE(query.queryItemValue("title", QUrl::FullyDecoded),
                 QStringLiteral("Unhandled ValueError"));
        // The "#" in the message and in the versions has to arrive inside the body: unescaped it
        // would end the query and start the URL's fragment.
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
                 QStringLiteral("**Please explain here what you were doing**\n\nVersions:\n"
                                "- Platform: # 1\n\nStack trace:\n```\nValueError: bad # "
                                "value\n```"));
    }

    // --- Upgrade ---

    void upgrade_plan_data() {
        // The columns are the input (the version of the last run, whether a data file is already
        // set, whether one lies in the home) and then the expected outcome.
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("stored_file");
        QTest::addColumn<bool>("home_file");
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<bool>("moves_file");
        // Without a stored version the plan counts as an upgrade, yet a data file in the home is
        // not taken over.
        QTest::newRow("first start") << "" << false << true << true << false;
        QTest::newRow("from 0.9.1, file at home") << "0.9.1" << false << true << true << true;
        // The rows from 0.1.0 and 0.9.1 take over the file at home, while 0.0.5 below and 0.10.0
        // above that range do not.
        QTest::newRow("from 0.1.0, file at home") << "0.1.0" << false << true << true << true;
        QTest::newRow("from 0.9.1, no file") << "0.9.1" << false << false << true << false;
        // A data file already set in the settings is kept, even when there is one in the home as
        // well.
        QTest::newRow("from 0.9.1, stored file") << "0.9.1" << true << true << true << false;
        // Versions compare by number: 0.10.0 is later than 0.9.1, although as text it would sort
        // before it.
        QTest::newRow("from 0.10.0") << "0.10.0" << false << true << true << false;
        QTest::newRow("from 0.0.5") << "0.0.5" << false << true << true << false;
        QTest::newRow("from 1.2.0") << "1.2.0" << false << true << true << false;
        QTest::newRow("same version") << "2.0.0" << false << true << false << false;
    }
    void upgrade_plan() {
        QFETCH(QString, last);
        QFETCH(bool, stored_file);
        QFETCH(bool, home_file);
        QFETCH(bool, upgrade);
        QFETCH(bool, moves_file);
        QTemporaryDir home;
        if (home_file) {
            // An empty file will do, because only its presence under this name counts, not its
            // content.
            QFile file(QDir(home.path()).filePath("larkwell-data.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto settings = make_emitter<MockSettings>();
        // Clears what the settings start with, so that a value the row leaves out is really
        // absent.
        settings->clear();
        if (!last.isEmpty())
            settings->set({{QStringLiteral("Application.last_version"), last}});
        // The stored path need not exist: the setting alone is enough to keep the file at home
        // from being taken over.
        if (stored_file)
            settings->set({{QStringLiteral("FileEventSource.filename"), QStringLiteral("/x.txt")}});
        const UpgradePlan plan =
            plan_upgrade(*settings, SemanticVersion::parse("2.0.0"), home.path());
        QCOMPARE(plan.previous.has_value(), upgrade);
        // Without an upgrade there must be nothing to write, and the test ends here because
        // previous holds no value that the checks below could read.
        if (!upgrade) {
            QVERIFY(plan.update.is_empty());
            return;
        }
        // A first start is treated as coming from 0.0.1.
        QCOMPARE(plan.previous->to_text(), last.isEmpty() ? QStringLiteral("0.0.1") : last);
        // The update stores the current version, and with the same version the plan is empty, as
        // the last row shows: an upgrade is not repeated at the next start.
        QCOMPARE(plan.update.value(u"Application.last_version").to_string(),
                 QStringLiteral("2.0.0"));
        QCOMPARE(plan.update.contains(u"FileEventSource.filename"), moves_file);
        if (moves_file)
            QCOMPARE(plan.update.value(u"FileEventSource.filename").to_string(),
                     QDir(home.path()).absoluteFilePath("larkwell-data.txt"));
    }

    // A stored version that is no version is reported and not taken for a first start.
    void bad_last_version_fails() {
        auto settings = make_emitter<MockSettings>();
        settings->set({{QStringLiteral("Application.last_version"), QStringLiteral("one")}});
        QVERIFY_THROWS_EXCEPTION(ValueError,
                                 plan_upgrade(*settings, SemanticVersion::parse("1.0.0"), "/tmp"));
    }

    void ignored_updates() {
        // Each version is appended with a comma before it, also to an empty list, so the stored
        // text begins with a comma.
        QCOMPARE(with_ignored_update(QString(), "1.2.3"), QStringLiteral(",1.2.3"));
        QCOMPARE(with_ignored_update(",1.2.3", "1.2.4"), QStringLiteral(",1.2.3,1.2.4"));
        QVERIFY(lw::ignored_updates(",1.2.3").contains("1.2.3"));
        QVERIFY(!lw::ignored_updates(",1.2.3").contains("1.2.4"));
        // Entries are compared whole: ignoring 1.2.30 must not hide 1.2.3, which a search in the
        // plain text would find.
        QVERIFY(!lw::ignored_updates(",1.2.30").contains("1.2.3"));
    }

    void update_prompt() {
        const QString text =
            update_prompt_text(SemanticVersion::parse("1.1.0"), SemanticVersion::parse("1.2.0"));
        // The installed version comes first and the available one second, in the order of the
        // arguments; swapped, the text would offer the version already in use.
        QVERIFY(text.startsWith(u"You currently use Larkwell 1.1.0. A newer version 1.2.0 is "
                                u"now available at "));
        QVERIFY(text.contains(u". Would you like to download it? [More...]("));
        // The link is Markdown and ends in the available version with a "v" before it, so the
        // prompt leads to the page of that very release.
        QVERIFY(text.endsWith(u"/v1.2.0/)"));
    }
};

QTEST_MAIN(TstShellRules)
#include "tst_shell_rules.moc"
