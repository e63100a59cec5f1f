#include "lw/core/base/errors.h"
#include "lw/qt/connectivity/app_version.h"
#include "lw/qt/connectivity/connectivity_config.h"
#include "lw/qt/adapters/exception_handler.h"
#include "tests/qt/connectivity/http_stand_in.h"
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QtTest>

using namespace lw;
using lw::test::HttpResponse;
using lw::test::HttpStandIn;
using lw::test::LogCapture;

namespace {

// What the callback of one check delivered. Both optionals are also empty before a callback has
// run, so calls is what separates "reported no information" from "has not reported". An engaged
// but empty notes means a release was found that has no notes.
struct Outcome {
    int calls = 0;
    std::optional<SemanticVersion> latest;
    std::optional<QString> notes;
};

// Runs one release check against `url` and waits until its network objects are released, so
// that a second callback would have been seen.
Outcome check_latest(const QUrl& url) {
    // Starts from the built-in configuration and replaces just the release URL, so the other
    // settings keep their normal values. The override is a local object and therefore stays in
    // place for the whole wait below.
    ConnectivityConfig config = built_in_connectivity_config();
    config.release_url = url;
    ConnectivityConfigOverride use(config);
    // Owns the network objects of the check, which makes its child list the sign that they have
    // been released.
    QObject parent;
    Outcome outcome;
    get_latest_version(
        &parent, [&outcome](std::optional<SemanticVersion> latest, std::optional<QString> notes) {
            ++outcome.calls;
            outcome.latest = std::move(latest);
            outcome.notes = std::move(notes);
        });
    // Waiting for the callback alone would return too early to notice a second call, so the parent
    // must have lost its children as well. After ten seconds the helper throws, which keeps a
    // hanging check from looking like an empty result.
    if (!QTest::qWaitFor([&] { return outcome.calls > 0 && parent.children().isEmpty(); }, 10000))
        throw std::runtime_error("the release check did not finish");
    // One more pass through the event loop gives a callback that is already queued the chance to
    // raise the count above 1.
    QCoreApplication::processEvents();
    return outcome;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row, so
// a new case usually needs just a new row. Column names in addColumn must match the variable names
// in QFETCH.
class TestAppVersion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parses_versions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << "1.2.3"
                               << "1.2.3";
        QTest::newRow("pre-release") << "1.2.0-rc.1"
                                     << "1.2.0-rc.1";
        // Hyphens are legal inside an identifier: the pre-release part here is "alpha-1.0" and the
        // build part is "build.7". Splitting at the last hyphen instead of the first would break
        // this row.
        QTest::newRow("pre-release and build") << "1.0.0-alpha-1.0+build.7"
                                               << "1.0.0-alpha-1.0+build.7";
        QTest::newRow("two numbers") << "1.1"
                                     << "";
        QTest::newRow("leading v") << "v1.1.0"
                                   << "";
        // The parser does not trim, so callers have to hand over the bare version text.
        QTest::newRow("trailing blank") << "1.1.0 "
                                        << "";
        QTest::newRow("leading zero") << "01.1.0"
                                      << "";
        // "01" consists of digits only and so counts as a number, for which a leading zero is
        // refused just as in 01.1.0.
        QTest::newRow("numeric pre-release with leading zero") << "1.1.0-01"
                                                               << "";
        QTest::newRow("empty pre-release identifier") << "1.1.0-rc..1"
                                                      << "";
        QTest::newRow("parenthesis") << "1.2.0 (beta)"
                                     << "";
    }
    void parses_versions() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (expected.isEmpty()) {
            // A refused text must raise ValueError in particular; another exception type fails the
            // row.
            QVERIFY_THROWS_EXCEPTION(ValueError, SemanticVersion::parse(text));
            return;
        }
        // Comparing the text after a round trip checks that pre-release and build parts survive
        // parsing, which the comparison operators could not show for the build part.
        QCOMPARE(SemanticVersion::parse(text).to_text(), expected);
    }

    void orders_by_precedence_data() {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::newRow("patch") << "1.0.0"
                               << "1.0.1";
        QTest::newRow("minor beats patch") << "1.0.9"
                                           << "1.1.0";
        // Compared as text, "1.10.0" would sort before "1.2.0" because '1' precedes '2'; as
        // numbers, 10 is above 2. The alpha.2 and alpha.10 row makes the same point for
        // pre-release identifiers.
        QTest::newRow("numbers compare as numbers") << "1.2.0"
                                                    << "1.10.0";
        // A version with a pre-release part ranks below the same three numbers without one,
        // although its text is longer.
        QTest::newRow("pre-release below release") << "1.2.0-rc.1"
                                                   << "1.2.0";
        QTest::newRow("numeric pre-release identifiers") << "1.0.0-alpha.2"
                                                         << "1.0.0-alpha.10";
        QTest::newRow("numeric below alphanumeric") << "1.0.0-1"
                                                    << "1.0.0-alpha";
        // When the shared identifiers are equal, the version with more of them is the higher one.
        QTest::newRow("longer pre-release") << "1.0.0-alpha"
                                            << "1.0.0-alpha.1";
    }
    void orders_by_precedence() {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        // Each pair is checked in both directions, so an operator that answers true regardless of
        // the order of its operands fails.
        QVERIFY(SemanticVersion::parse(lower) < SemanticVersion::parse(higher));
        QVERIFY(SemanticVersion::parse(higher) > SemanticVersion::parse(lower));
    }

    // Equality follows precedence and not text: two versions can be equal while to_text() gives
    // different strings.
    void build_identifiers_do_not_count() {
        QVERIFY(SemanticVersion::parse("1.0.0+a") == SemanticVersion::parse("1.0.0+b"));
    }

    void reads_changelog_line_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        // The heading is passed with its line ending, so the reader has to cope with the trailing
        // CR and LF itself.
        QTest::newRow("release") << "### v1.1.0 (14 August 2026)\r\n"
                                 << "1.1.0"
                                 << "";
        QTest::newRow("release candidate") << "### v1.2.0-rc.1 (1 May 2026)\r\n"
                                           << "1.2.0-rc.1"
                                           << "";
        // Just the last parenthesised group is taken as the date. What remains is "1.2.0 (beta)",
        // which then fails in the version parser, so the message differs from that of a line
        // without a date.
        QTest::newRow("second parenthesis") << "### v1.2.0 (beta) (1 May 2026)\r\n"
                                            << ""
                                            << "1.2.0 (beta) is not a valid semantic version";
        QTest::newRow("no date")
            << "### v1.2.0\r\n"
            << ""
            << "Cannot extract the current Larkwell version from CHANGELOG.txt";
        QTest::newRow("empty") << ""
                               << ""
                               << "Cannot extract the current Larkwell version from CHANGELOG.txt";
    }
    // A row fills either expected or error. If parsing succeeds although an error was expected,
    // the QVERIFY2 stops the row.
    void reads_changelog_line() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        try {
            const QString version = version_from_changelog_line(line).to_text();
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(version, expected);
        } catch (const ValueError& e) {
            // For a row that expects success, error is empty, so an unexpected ValueError fails
            // here and its message shows up in the test output.
            QCOMPARE(e.message(), error);
        }
    }

    // The expected number has to follow the bundled changelog. A new top version there also
    // affects the cases below that call releases newer, equal or older.
    void running_version_comes_from_the_bundled_changelog() {
        QCOMPARE(get_current_version().to_text(), QStringLiteral("0.1.0"));
    }

    void latest_release_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("latest"); // empty: no update information
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("warning"); // start of the warning, empty: none
        QTest::newRow("newer") << 200 << QByteArray(R"({"name": "v0.2.0", "body": "* faster"})")
                               << "0.2.0"
                               << "* faster"
                               << "";
        // Equal and older releases are reported like newer ones. The check does not filter by the
        // running version; comparing is left to whoever receives the result.
        QTest::newRow("equal") << 200 << QByteArray(R"({"name": "v0.1.0", "body": ""})") << "0.1.0"
                               << ""
                               << "";
        QTest::newRow("older") << 200 << QByteArray(R"({"name": "v0.0.9", "body": "old"})")
                               << "0.0.9"
                               << "old"
                               << "";
        QTest::newRow("v anywhere in the name")
            << 200 << QByteArray(R"({"name": "Release v1.2.0", "body": "x"})") << "1.2.0"
            << "x"
            << "";
        // A null body yields empty notes, not absent ones: the release itself was found, so the
        // notes optional must still be engaged.
        QTest::newRow("release without notes")
            << 200 << QByteArray(R"({"name": "v1.2.0", "body": null})") << "1.2.0"
            << ""
            << "";
        QTest::newRow("invalid JSON")
            << 200 << QByteArray("<html>") << ""
            << ""
            << "Warning -- cannot parse GitHub response (invalid JSON): <html>";
        QTest::newRow("empty answer") << 200 << QByteArray() << ""
                                      << ""
                                      << "Warning -- cannot parse GitHub response (invalid JSON): ";
        QTest::newRow("null") << 200 << QByteArray("null") << ""
                              << ""
                              << "Warning -- cannot parse GitHub response (no release name): null";
        QTest::newRow("no name") << 200 << QByteArray(R"({"body": "x"})") << ""
                                 << ""
                                 << "Warning -- cannot parse GitHub response (no release name): ";
        QTest::newRow("name without v")
            << 200 << QByteArray(R"({"name": "1.2.0", "body": "x"})") << ""
            << ""
            << "Cannot extract the latest Larkwell version from GitHub tag name";
        // The version is cut after the first "v" in the name. In "Preview v1.2.0" that is the one
        // inside "Preview", which leaves "iew v1.2.0", and the parser refuses it. "Release v1.2.0"
        // works because it has no earlier "v".
        QTest::newRow("v of a word")
            << 200 << QByteArray(R"({"name": "Preview v1.2.0", "body": "x"})") << ""
            << ""
            << "iew v1.2.0 is not a valid semantic version";
        // The body is valid JSON without a name, yet the expected warning names the HTTP error and
        // not the missing release name: the status is judged before the body.
        QTest::newRow("HTTP error status with a JSON error")
            << 404 << QByteArray(R"({"message": "Not Found"})") << ""
            << ""
            << "Warning -- cannot get the latest Larkwell version info from GitHub: "
               "ContentNotFoundError";
    }
    void latest_release() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, latest);
        QFETCH(QString, notes);
        QFETCH(QString, warning);
        // The handler reads the row's values by reference. They are declared before the server and
        // so outlive it.
        HttpStandIn server([&](const test::HttpRequest&) {
            HttpResponse r;
            r.status = status;
            r.body = answer;
            return r;
        });
        // Must exist before the check starts, or warnings raised during it would be missed.
        LogCapture log(LogLevel::Warning);
        const Outcome outcome = check_latest(server.url("/repos/o/r/releases/latest"));
        QCOMPARE(outcome.calls, 1);
        // One request per check: there is neither a retry nor a second lookup, even after an error
        // status or an unreadable answer.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].method, QByteArray("GET"));
        QCOMPARE(server.requests()[0].url.path(), QStringLiteral("/repos/o/r/releases/latest"));
        // Version and notes are absent together; a failed check must not deliver one without the
        // other.
        if (latest.isEmpty()) {
            QVERIFY(!outcome.latest);
            QVERIFY(!outcome.notes);
        } else {
            QCOMPARE(outcome.latest->to_text(), latest);
            QCOMPARE(outcome.notes, std::optional<QString>(notes));
        }
        if (warning.isEmpty()) {
            QCOMPARE(log.messages(), QStringList());
        } else {
            QCOMPARE(log.messages().size(), 1);
            // Compares just the beginning, because some warnings continue with the answer or with
            // error details that the rows leave out.
            QVERIFY2(log.messages()[0].startsWith(warning), qPrintable(log.messages()[0]));
        }
    }

    void newer_equal_and_older_compare_with_the_running_version() {
        const SemanticVersion running = get_current_version();
        QVERIFY(SemanticVersion::parse("0.2.0") > running);
        QVERIFY(SemanticVersion::parse("0.1.0") == running);
        // A release candidate of the running version is older than it, so it would not count as an
        // update.
        QVERIFY(SemanticVersion::parse("0.1.0-rc.1") < running);
    }

    void unreachable_endpoint_reports_no_information_once() {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // inner block, so nothing listens there any more and the connection is refused at once
        // instead of timing out.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.serverPort();
        }
        LogCapture log(LogLevel::Warning);
        const Outcome outcome =
            check_latest(QUrl(QStringLiteral("http://127.0.0.1:%1/latest").arg(port)));
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.latest);
        QVERIFY(!outcome.notes);
        QCOMPARE(log.messages(),
                 QStringList{"Warning -- cannot get the latest Larkwell version info from GitHub: "
                             "ConnectionRefusedError"});
    }

    // An exception from the caller's callback must end up in the installed exception handler and
    // not travel up through the event loop. The request still has to be cleaned up afterwards.
    void a_throwing_callback_does_not_escape() {
        HttpStandIn server([](const test::HttpRequest&) {
            return HttpResponse{200, "application/json", R"({"name": "v1.0.0", "body": ""})", {}};
        });
        ConnectivityConfig config = built_in_connectivity_config();
        config.release_url = server.url("/latest");
        ConnectivityConfigOverride use(config);
        QStringList reported;
        // The handler writes to the local list by reference, so the previous handler is put back
        // before that list goes out of scope.
        const ExceptionHandler previous = set_exception_handler(
            [&reported](const std::exception& e) { reported << QString::fromUtf8(e.what()); });
        QObject parent;
        int calls = 0;
        get_latest_version(&parent, [&calls](auto, auto) {
            ++calls;
            throw ValueError("boom");
        });
        // Waits for the release of the network objects too, which shows that the throw did not cut
        // the cleanup short.
        QTRY_VERIFY(calls == 1 && parent.children().isEmpty());
        set_exception_handler(previous);
        QCOMPARE(reported, QStringList{"boom"});
    }
};

QTEST_GUILESS_MAIN(TestAppVersion)
#include "tst_app_version.moc"
