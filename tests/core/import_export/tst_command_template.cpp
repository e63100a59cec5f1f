// Integration command templates: the shell-like word split and the placeholders, which fill
// one argument each and never add, split or join arguments.

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/command_template.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

// Table-driven tests of three functions: split_command_template() cuts a command into arguments,
// fill_placeholders() puts an event's values into one argument, and check_command_template()
// judges a whole command before there are values. Qt Test runs each slot once for each row of the
// slot with the same name plus "_data". The filling tests draw on the one set of values that
// params() builds, so a change there can alter the texts expected in several rows.
class TestCommandTemplate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("expected");
        // The doubled space must not produce an empty argument.
        QTest::newRow("words") << "espeak hello  world" << QStringList{"espeak", "hello", "world"};
        // Carriage returns and line feeds separate words like blanks, and those at the start and
        // end give no empty arguments.
        QTest::newRow("tabs and line ends") << "\tls\r\n-l \n" << QStringList{"ls", "-l"};
        // The input reads echo 'a \" b'. Within single quotes the backslash escapes nothing and
        // stays in the argument.
        QTest::newRow("single quotes keep backslashes")
            << "echo 'a \\\" b'" << QStringList{"echo", "a \\\" b"};
        QTest::newRow("double quotes unescape quote and backslash")
            << "echo \"say \\\"hi\\\" \\\\ \\n\"" << QStringList{"echo", "say \"hi\" \\ \\n"};
        // Outside quotes a backslash makes the next character ordinary: a blank no longer
        // separates, a quote no longer opens.
        QTest::newRow("backslash outside quotes")
            << "a\\ b c\\\"d \\\\" << QStringList{"a b", "c\"d", "\\"};
        // A quote ends no argument; only an unquoted blank does, so three touching parts come out
        // as one.
        QTest::newRow("touching parts make one argument")
            << "pre\"mid dle\"'post'" << QStringList{"premid dlepost"};
        // Quotes mark an argument as present even with nothing in them, in contrast to the doubled
        // blank above.
        QTest::newRow("empty quotes make an empty argument")
            << "cmd \"\" ''" << QStringList{"cmd", "", ""};
        // Pipes, substitutions, redirections and the hash sign come out as plain text, since
        // nothing but blanks, quotes and backslashes has a meaning.
        QTest::newRow("shell characters are ordinary")
            << "echo a;b | c && $(d) `e` > f # g"
            << QStringList{"echo", "a;b", "|", "c", "&&", "$(d)", "`e`", ">", "f", "#", "g"};
    }
    void split() {
        QFETCH(QString, input);
        QFETCH(QStringList, expected);
        QCOMPARE(split_command_template(input), expected);
    }

    void split_errors_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("unclosed single") << "echo 'a"
                                         << "The command has a single quote that is never closed";
        // The input reads echo "a\": the backslash escapes the last quote, so that quote does not
        // close the argument.
        QTest::newRow("unclosed double") << "echo \"a\\\""
                                         << "The command has a double quote that is never closed";
        QTest::newRow("trailing backslash") << "echo a\\"
                                            << "The command ends with a backslash";
        QTest::newRow("empty") << ""
                               << "The command is empty";
        QTest::newRow("blanks only") << " \t "
                                     << "The command is empty";
    }
    void split_errors() {
        QFETCH(QString, input);
        QFETCH(QString, message);
        try {
            split_command_template(input);
            // Reached only if nothing was thrown; QFAIL then records the failure and leaves the
            // function. An exception of another type is not caught here and fails the test too.
            QFAIL("no error");
        } catch (const CommandTemplateError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void fill_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no placeholder") << "plain"
                                        << "plain";
        QTest::newRow("event") << "{event}"
                               << "AfterBacklogCreate";
        // The value itself contains {x} and quotes. They must arrive unchanged, which shows that
        // inserted text is not searched for placeholders again.
        QTest::newRow("text inside an argument") << "[{name}]"
                                                 << "[it's {x} \"q\"]";
        // Doubled braces stand for single ones, so the result is the text {event} and not the
        // event's name.
        QTest::newRow("doubled braces") << "{{event}}"
                                        << "{event}";
        // Two placeholders in one argument, with a value full of blanks and a semicolon: the
        // result is still a single string.
        QTest::newRow("uid and name") << "{backlog.get_uid()}/{backlog.get_name()}"
                                      << "b1/Backlog; rm -rf ~";
        QTest::newRow("whole number") << "{count}"
                                      << "-3";
        // A real number keeps its decimal part, so 1500.0 does not become 1500.
        QTest::newRow("real number") << "{duration}"
                                     << "1500.0";
        QTest::newRow("flag") << "{flag}"
                              << "True";
        QTest::newRow("none") << "{nothing}"
                              << "None";
        QTest::newRow("item text form") << "{backlog}"
                                        << "Backlog \"Backlog; rm -rf ~\"";
        // The names come out in alphabetical order, although params() lists them in another. A
        // value added there must be added here and to the "missing name" message.
        QTest::newRow("dir") << "{dir()}"
                             << "['backlog', 'count', 'duration', 'event', 'flag', 'list', "
                                "'map', 'name', 'nothing']";
    }
    void fill() {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(fill_placeholders(argument, params()), expected);
    }

    void fill_errors_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        QTest::newRow("stray opening brace")
            << "a{b"
            << "The argument \"a{b\" has an opening brace that starts no placeholder "
               "(write {{ for a brace)";
        QTest::newRow("stray closing brace")
            << "a}b"
            << "The argument \"a}b\" has a closing brace that closes no placeholder "
               "(write }} for a brace)";
        QTest::newRow("missing name")
            << "{workitem}"
            << "The placeholder {workitem} names workitem, which this event does "
               "not carry; it carries ['backlog', 'count', 'duration', 'event', "
               "'flag', 'list', 'map', 'name', 'nothing']";
        // The object is there, but only the two named queries may be called on it, so the message
        // names its type.
        QTest::newRow("query not offered")
            << "{backlog.delete()}"
            << "The placeholder {backlog.delete()} calls delete(), which "
               "a Backlog does not offer (templates may call get_uid() "
               "and get_name())";
        QTest::newRow("query on a text")
            << "{name.get_uid()}"
            << "The placeholder {name.get_uid()} calls get_uid() on a value "
               "that is not an object of the data";
        // Without parentheses the text does not count as a placeholder at all, so the error is
        // about the brace and not about the name.
        QTest::newRow("query without parentheses")
            << "{backlog.get_uid}"
            << "The argument \"{backlog.get_uid}\" has an opening brace that starts no "
               "placeholder (write {{ for a brace)";
        // Maps and lists are refused instead of being written out; the message gives the kind of
        // value and none of its contents.
        QTest::newRow("map") << "{map}"
                             << "The placeholder {map} gives a map, which has no text "
                                "for a command";
        QTest::newRow("list") << "{list}"
                              << "The placeholder {list} gives a list, which has no "
                                 "text for a command";
    }
    void fill_errors() {
        QFETCH(QString, argument);
        QFETCH(QString, message);
        try {
            fill_placeholders(argument, params());
            QFAIL("no error");
        } catch (const CommandTemplateError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void check_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message"); // empty: the command passes
        // The name workitem is not among the values of params(), yet the command passes: whether a
        // name exists can only be told once an event carries its values.
        QTest::newRow("placeholders of any name")
            << "notify-send \"{workitem.get_name()}\" {backlog.get_uid()} {{x}} {dir()}"
            << "";
        QTest::newRow("unclosed brace")
            << "notify-send {workitem.get_name()"
            << "The argument \"{workitem.get_name()\" has an opening brace that starts no "
               "placeholder (write {{ for a brace)";
        QTest::newRow("stray closing brace")
            << "echo a}"
            << "The argument \"a}\" has a closing brace that closes no placeholder "
               "(write }} for a brace)";
        // Both the quote and the brace could be looked at here; the quote is reported, as a
        // command has to split before its arguments can be checked.
        QTest::newRow("unclosed quote") << "echo \"{event}"
                                        << "The command has a double quote that is never closed";
        QTest::newRow("empty") << "  "
                               << "The command is empty";
        // The wording differs from the one in fill_errors_data(): with no value at hand there is
        // no type to name, so the query is refused for all of them.
        QTest::newRow("query no value offers")
            << "echo {backlog.delete()}"
            << "The placeholder {backlog.delete()} calls delete(), which no value offers "
               "(templates may call get_uid() and get_name())";
    }
    /// Before an event carries values, what is wrong with any event is found; the names a
    /// placeholder uses are the event's to carry.
    void check() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        try {
            check_command_template(command);
            // A row with a message fails here if nothing was thrown; a row without one fails in
            // the comparison below if something was.
            QVERIFY2(message.isEmpty(), "no error");
        } catch (const CommandTemplateError& e) {
            QCOMPARE(e.message(), message);
        }
    }

private:
    // Builds the objects on the first call and reuses them afterwards, as Qt Test runs all slots
    // on the same test object. The map of values is made anew each time.
    Params params() {
        if (!_tenant) {
            _settings = make_settings();
            _tenant = Tenant::create(_settings);
            _user = User::create(_tenant, "u@x", "U", day_at(0), false);
            _backlog = std::make_shared<Backlog>("Backlog; rm -rf ~", _user, "b1", day_at(0));
        }
        return Params{{"backlog", _backlog},
                      {"name", QStringLiteral("it's {x} \"q\"")},
                      {"count", -3},
                      {"duration", 1500.0},
                      {"flag", true},
                      {"nothing", Value()},
                      {"map", Params{{"Source.encryption_key!", "secret"}}},
                      {"list", QStringList{"a"}},
                      {"event", "AfterBacklogCreate"}};
    }

    // Held as members so that the objects behind the backlog last as long as the test object.
    std::shared_ptr<MockSettings> _settings;
    std::shared_ptr<Tenant> _tenant;
    std::shared_ptr<User> _user;
    std::shared_ptr<Backlog> _backlog;
};

// Runs without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TestCommandTemplate)
#include "tst_command_template.moc"
