// The GitHub import of the import wizard against a scripted HTTP server on 127.0.0.1: the
// request's address and headers, with and without a token; pages followed by their "link"
// header, only at the API's own address, and Done only after the last; paging that stops early
// (a page already read, too many pages, an address elsewhere, a header that cannot be read);
// failures (401, 404, a body that is not JSON, an object instead of a list), an empty list, a
// failure after good pages; replies that stall or drip, abandoned at their limits; the
// repository names and tokens it refuses before asking anything; redirects that would carry
// the token elsewhere; the wizard kept while a reply is awaited, for a while only, and the
// request aborted when the wizard goes. Also the pure address rules: names, next links as
// RFC 8288 reads them, origins and the schemes it accepts.

#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/import_export/github_import.h"
#include "lw/desktop/import_wizard/github_address.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/import_wizard/page_import_intro.h"
#include "lw/desktop/import_wizard/page_import_progress.h"
#include "lw/desktop/import_wizard/page_import_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"

#include "tests/core/sources/source_fixture.h"
#include "tests/desktop/import_wizard/import_fixture.h"
#include "tests/support/hostile_names.h"
#include "tests/support/prompt_guard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace lw;
using namespace lw::test;

namespace {

const QString ERROR_STATUS = QStringLiteral("ERROR: Cannot get the list of issues from GitHub");
const QString DONE = QStringLiteral("Done. You can now close this window.");

/// What the server answers to one request; `hold` answers nothing and keeps the connection.
/// Without `length` the body runs to the end of the connection, with no "Content-Length";
/// with `keep_open` the connection stays open after it.
struct ScriptedReply {
    int status = 200;
    QByteArray body = "[]";
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    bool hold = false;
    QByteArray reason = "Scripted";
    bool length = true;
    bool keep_open = false;
    /// When set, the reply goes out one byte at a time at this pace: its body only, or with
    /// `drip_head` its head too.
    int drip_ms = 0;
    bool drip_head = false;
};

/// One request as the server read it.
struct SeenRequest {
    QByteArray target; // path and query
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// The request's head as it came, up to its blank line.
    QByteArray head;

    /// The bytes of a header's value as they came, up to the CR LF that ends its line; null
    /// when the head has no such line. A line break inside the value is kept, where a parser
    /// would read what follows it as a header of its own.
    QByteArray raw_header(const QByteArray& name) const {
        const QByteArray lower = head.toLower();
        const qsizetype at = lower.indexOf("\r\n" + name.toLower() + ": ");
        if (at < 0)
            return {};
        const qsizetype from = at + 2 + name.size() + 2;
        return head.mid(from, head.indexOf("\r\n", from) - from);
    }

    /// The value of a header (the name in any case); null when it was not sent.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

/// An HTTP/1.1 server on 127.0.0.1 that answers each request with the next reply of its script
/// (then with `endless`, given the number of the request from 1, when it is set; else 500) and
/// closes the connection.
class ScriptedServer : public QObject {
public:
    ScriptedServer() {
        if (!_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on 127.0.0.1");
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        });
    }
    /// "http://127.0.0.1:<port>/"
    QUrl base() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort()));
    }
    QString address(const QString& path) const { return base().resolved(QUrl(path)).toString(); }

    QList<ScriptedReply> script;
    std::function<ScriptedReply(int request)> endless;
    QList<SeenRequest> requests;
    /// Connections of held replies that the client has closed.
    int closed_held = 0;

    /// Answers the oldest held request that is still connected with `reply`.
    bool answer_held(const ScriptedReply& reply) {
        while (!_held.isEmpty()) {
            const QPointer<QTcpSocket> socket = _held.takeFirst();
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                _answer(socket, reply);
                return true;
            }
        }
        return false;
    }

private:
    void _read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        SeenRequest request;
        request.head = buffer.left(end + 4);
        buffer.clear();
        request.target = lines.first().trimmed().split(' ').value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // The value as sent, blanks included, without the line's CR.
            QByteArray value = line.mid(colon + 1);
            if (value.endsWith('\r'))
                value.chop(1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            request.headers.append({line.left(colon), value});
        }
        requests.append(request);
        const ScriptedReply reply = !script.isEmpty() ? script.takeFirst()
                                    : endless         ? endless(int(requests.size()))
                                                      : ScriptedReply{500, "{}"};
        if (reply.hold) {
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed_held; });
            _held.append(socket);
            return;
        }
        _answer(socket, reply);
    }
    static void _answer(QTcpSocket* socket, const ScriptedReply& reply) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason +
                         "\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (reply.length)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (reply.drip_ms) {
            if (!reply.drip_head) {
                socket->write(out);
                out.clear();
            }
            _drip(socket, out + reply.body, reply);
            return;
        }
        socket->write(out + reply.body);
        if (!reply.keep_open)
            socket->disconnectFromHost();
    }
    /// Writes `bytes` one a tick, as long as the client stays connected; then ends as `reply`
    /// says.
    static void _drip(QTcpSocket* socket, const QByteArray& bytes, const ScriptedReply& reply) {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent, reply] {
            if (socket->state() != QAbstractSocket::ConnectedState || *sent >= bytes.size()) {
                timer->stop();
                if (*sent >= bytes.size() && !reply.keep_open)
                    socket->disconnectFromHost();
                return;
            }
            socket->write(bytes.mid((*sent)++, 1));
        });
        timer->start(reply.drip_ms);
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QList<QPointer<QTcpSocket>> _held;
};

/// Response headers: name and value.
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

/// A "Link" header that names `next` as the next page.
QList<std::pair<QByteArray, QByteArray>> next_link(const QString& next) {
    return {{"Link", "<" + next.toLatin1() + ">; rel=\"next\""}};
}

/// A page of issues numbered from `first`.
QByteArray issues(int first, int count) {
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QByteArray(R"({"number": )") + QByteArray::number(first + i) +
               R"(, "title": "Issue )" + QByteArray::number(first + i) +
               R"(", "labels": [{"name": "bug"}], "milestone": null})";
    return out + "]";
}

} // namespace

Q_DECLARE_METATYPE(ScriptedReply)

class TstGithubImportPage : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HolderFixture> fixture;
    std::unique_ptr<ScriptedServer> server;
    QPointer<ImportWizard> wizard;
    CaughtErrors reported;
    QStringList& errors = reported.messages;
    /// Called with the progress page before the import starts (to lower its limits).
    std::function<void(PageImportProgress&)> tune;

    /// The wizard over an in-memory source, the import of `repo` started against the server
    /// (reading at most `max_pages` pages when given).
    void start(const QString& repo, const QString& token = QString(), int max_pages = 0) {
        wizard = new ImportWizard(fixture->holder, nullptr, server->base());
        if (max_pages)
            wizard->page_progress->max_pages = max_pages;
        if (tune)
            tune(*wizard->page_progress);
        wizard->show();
        wizard->page_intro->from_github->setChecked(true);
        wizard->next();
        wizard->page_settings->import_repo->setText(repo);
        wizard->page_settings->import_token->setText(token);
        wizard->next();
        if (wizard->currentPage() != wizard->page_progress)
            throw std::logic_error("the wizard did not start its import");
    }
    PageImportProgress* page() const { return wizard->page_progress; }
    QStringList log_lines() const { return page()->log->toPlainText().split(u'\n'); }
    QString status() const { return page()->label->text(); }
    /// Starts the import of `repo` with `token` and checks that it was refused before anything
    /// was sent: `refusal` alone in both logs, the error status line, the page not complete.
    void expect_refused(const QString& repo, const QString& token, const QString& refusal) {
        LogCapture program_log(LogLevel::Warning);
        start(repo, token);
        QTest::qWait(50);
        QVERIFY(server->requests.isEmpty());
        QVERIFY(!page()->is_requesting());
        QCOMPARE(page()->log->toPlainText(), refusal);
        QCOMPARE(program_log.messages(), QStringList{refusal});
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
    }
    /// Waits until the import has no request under way.
    bool settled() const {
        return QTest::qWaitFor([this] { return !page()->is_requesting(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase() { fail_unanswered_prompts(); }
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        fixture = std::make_unique<HolderFixture>(dir->filePath("data.txt"), true, false);
        server = std::make_unique<ScriptedServer>();
        errors.clear();
        Prompts::clear();
        tune = nullptr;
    }
    void cleanup() {
        delete wizard;
        server.reset();
        fixture.reset();
        dir.reset();
        use_clock.reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // The first request: the issues' path and query, GitHub's headers, and the token only when
    // one is given, as typed; neither log names the token.
    void the_request_carries_the_headers_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no token") << "" << QByteArray();
        QTest::newRow("a token with blanks around it")
            << " s3cr3t-token " << QByteArray("Bearer s3cr3t-token");
        QTest::newRow("a token pasted with a line break") << "tok\n" << QByteArray("Bearer tok");
        QTest::newRow("line breaks and tabs around it") << "\r\n\t tok \r\n"
                                                        << QByteArray("Bearer tok");
    }
    void the_request_carries_the_headers() {
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        server->script = {{200, issues(1, 2)}};
        LogCapture program_log;
        start("octo-org/hello.world_2", token);
        QCOMPARE(status(), QStringLiteral("Data import is in progress. Please do not close this "
                                          "window until it completes."));
        QVERIFY(!page()->isComplete());
        QVERIFY(settled());

        QCOMPARE(server->requests.size(), 1);
        const SeenRequest& request = server->requests.first();
        QCOMPARE(request.target, QByteArray("/repos/octo-org/hello.world_2/issues?per_page=100"));
        QCOMPARE(request.header("Accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(request.header("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
        if (token.isEmpty())
            QVERIFY(request.header("Authorization").isNull());
        else
            QCOMPARE(request.raw_header("Authorization"), authorization);
        // The head ends where it should: no header comes after a blank line.
        QCOMPARE(request.head.count("\r\n\r\n"), 1);
        QVERIFY(request.head.endsWith("\r\n\r\n"));

        QVERIFY(page()->isComplete());
        QCOMPARE(status(), DONE);
        QCOMPARE(page()->progress->value(), page()->progress->maximum());
        QVERIFY2(log_lines().first() == "Created backlog \"octo-org/hello.world_2\"",
                 qPrintable(log_lines().join('\n')));
        QVERIFY(log_lines().contains("Created 2 work items"));
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), 2);
        QVERIFY(
            program_log.messages().contains("Will import from GitHub at octo-org/hello.world_2"));
        if (!token.isEmpty()) {
            QVERIFY(!program_log.lines().join('\n').contains(token.trimmed()));
            QVERIFY(!page()->log->toPlainText().contains(token.trimmed()));
        }
    }

    // Every page named by a next link is imported in turn, wherever the link stands among
    // the link-values, and the token goes with each request.
    void pages_are_followed() {
        server->script = {
            {200,
             issues(1, 2),
             {{"Link", "<" + server->address("/repos/o/n/issues?per_page=100&page=1").toLatin1() +
                           ">; rel=\"prev\", <" +
                           server->address("/repos/o/n/issues?per_page=100&page=2").toLatin1() +
                           ">; rel=\"next\""}}},
            {200,
             issues(3, 1),
             {{"link", "<" + server->address("/repos/o/n/issues?per_page=100&page=3").toLatin1() +
                           ">; rel=\"next\", <x>; rel=\"last\""}}},
            {200, issues(4, 1)},
        };
        start("o/n", "t");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 3, 10000);
        QVERIFY(settled());
        QCOMPARE(server->requests[1].target, QByteArray("/repos/o/n/issues?per_page=100&page=2"));
        QCOMPARE(server->requests[2].target, QByteArray("/repos/o/n/issues?per_page=100&page=3"));
        for (const SeenRequest& request : server->requests)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer t"));
        QCOMPARE(log_lines().filter("backlog \"o/n\"").size(), 3);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), 4);
        QVERIFY(page()->isComplete());
        QCOMPARE(status(), DONE);
    }

    // A next link to another scheme, host or port, or one that is no address, ends the paging,
    // keeping what was imported, and says so: the token never goes there.
    void a_next_page_elsewhere_is_not_requested_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("why");
        const QString elsewhere = "The server named a next page of issues at another address "
                                  "(%1), to which the import sends no request.";
        const QString another = "the next page is at another address";
        QTest::newRow("another host")
            << "http://localhost:%1/repos/o/n/issues?page=2" << elsewhere << another;
        QTest::newRow("another port")
            << "http://127.0.0.1:1/repos/o/n/issues?page=2" << elsewhere << another;
        QTest::newRow("another scheme")
            << "https://127.0.0.1:%1/repos/o/n/issues?page=2" << elsewhere << another;
        QTest::newRow("not an address")
            << "http://[127.0.0.1:%1/repos/o/n/issues?page=2"
            << "The server named a next page of issues at an address that is not valid (%1)."
            << "the next page's address is not valid";
    }
    void a_next_page_elsewhere_is_not_requested() {
        QFETCH(QString, next);
        QFETCH(QString, logged);
        QFETCH(QString, why);
        const QString port = QString::number(server->base().port());
        if (next.contains(u'%'))
            next = next.arg(port);
        server->script = {
            {200, issues(1, 1), {{"Link", "<" + next.toLatin1() + ">; rel=\"next\""}}}};
        LogCapture program_log(LogLevel::Warning);
        start("o/n", "t");
        QVERIFY(settled());
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), 1);
        QVERIFY(page()->isComplete());
        QCOMPARE(status(), QStringLiteral("Paging stopped after page 1: %1. Issues added: 1, "
                                          "updated: 0. You can now close this window.")
                               .arg(why));
        const QString message =
            logged.arg(next) + QStringLiteral(" The import stops here; the issues of page 1 are "
                                              "kept: 1 added, 0 updated.");
        QCOMPARE(log_lines().last(), message);
        QCOMPARE(program_log.messages(), QStringList{message});
    }

    // The page says Done only after the last page: while a further page is awaited, it shows
    // the import in progress and Finish stays disabled.
    void done_only_after_the_last_page() {
        server->script = {
            {200, issues(1, 1), next_link(server->address("/repos/o/n/issues?page=2"))},
            {200, "", {}, true}};
        start("o/n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, 10000);
        QCOMPARE(log_lines().filter("Created 1 work items").size(), 1);
        QCOMPARE(status(), QStringLiteral("Data import is in progress. Please do not close this "
                                          "window until it completes."));
        QVERIFY(!page()->isComplete());
        QVERIFY(!wizard->button(QWizard::FinishButton)->isEnabled());
        QVERIFY(server->answer_held({200, issues(2, 1)}));
        QVERIFY(settled());
        QCOMPARE(status(), DONE);
        QVERIFY(page()->isComplete());
        QVERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
        QCOMPARE(page()->progress->value(), page()->progress->maximum());
    }

    // A "link" header that cannot be read to a next link ends the paging after its page, says
    // where and why, and keeps the pages before.
    void an_unreadable_link_header_stops_the_paging() {
        const QByteArray header =
            "<" + server->address("/repos/o/n/issues?page=1").toLatin1() + ">; rel=\"prev\" x, <" +
            server->address("/repos/o/n/issues?page=3").toLatin1() + ">; rel=\"next\"";
        server->script = {
            {200, issues(1, 1), next_link(server->address("/repos/o/n/issues?page=2"))},
            {200, issues(2, 1), {{"Link", header}}}};
        // Issue 1 is in the data already, without its tag: it is updated, not added.
        import_github_issues(*fixture->holder->get_source(), "o/n",
                             json::parse("[{\"number\": 1, "
                                         "\"title\": \"Issue "
                                         "1\"}]"),
                             {});
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(settled());
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), 2);
        const QString message =
            QStringLiteral("The server's \"link\" header, which names the next page of issues, "
                           "cannot be read from character %1 on: a link's parameters are "
                           "followed by text that is neither \";\" nor \",\" (the header: %2). "
                           "The import stops here; the issues of pages 1 to 2 are kept: 1 added, "
                           "1 updated.")
                .arg(header.indexOf(" x,") + 2)
                .arg(text::excerpt(QString::fromLatin1(header)));
        QCOMPARE(log_lines().last(), message);
        QCOMPARE(program_log.messages(), QStringList{message});
        QCOMPARE(status(), QStringLiteral("Paging stopped after page 2: the server's list of "
                                          "further pages cannot be read. Issues added: 1, "
                                          "updated: 1. "
                                          "You can now close this window."));
        QVERIFY(page()->isComplete());
    }

    // A reply that stalls, or drips one byte a second, is abandoned at its limit and said so;
    // one whose bytes keep coming within the limits is imported.
    void a_stalled_reply_is_abandoned_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("silence_ms");
        QTest::addColumn<int>("reply_ms");
        QTest::addColumn<QString>("logged");
        const QString no_head = QStringLiteral("REST API request failed: the server did not send "
                                               "the head of its reply (its status and headers) "
                                               "within %1 seconds. Try again later.");
        QTest::newRow("nothing sent")
            << ScriptedReply{200, "", {}, true} << 1500 << 60000 << no_head.arg(1.5);
        ScriptedReply drip{200, QByteArray(100, ' ') + "[]"};
        drip.drip_ms = 1000;
        QTest::newRow("a body of a byte a second")
            << drip << 5000 << 3000
            << "REST API request failed: the server did not finish its reply within 3 seconds. "
               "Try again later.";
        // Qt reports nothing of a head until it is whole: its bytes coming one a second are
        // stopped by the silence limit, which says so.
        ScriptedReply drip_head = drip;
        drip_head.drip_head = true;
        QTest::newRow("a head of a byte a second") << drip_head << 3000 << 60000 << no_head.arg(3);
        ScriptedReply silent_body{200, "[", {}, false, "Scripted", false, true};
        QTest::newRow("a body that stops")
            << silent_body << 1500 << 60000
            << "REST API request failed: no byte of the server's reply arrived for 1.5 seconds. "
               "Try again later.";
        ScriptedReply prompt{200, "[" + QByteArray(8, ' ') + "]"};
        prompt.drip_ms = 300;
        QTest::newRow("bytes within the limits") << prompt << 2000 << 60000 << "";
    }
    void a_stalled_reply_is_abandoned() {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, silence_ms);
        QFETCH(int, reply_ms);
        QFETCH(QString, logged);
        server->script = {reply};
        tune = [silence_ms, reply_ms](PageImportProgress& page) {
            page.silence_limit = std::chrono::milliseconds(silence_ms);
            page.reply_limit = std::chrono::milliseconds(reply_ms);
        };
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(settled());
        if (logged.isEmpty()) {
            QCOMPARE(status(), DONE);
            QVERIFY(program_log.messages().isEmpty());
            return;
        }
        // Nothing was imported: nothing is said to be kept.
        const QString message = logged;
        QCOMPARE(log_lines(), QStringList{message});
        QCOMPARE(program_log.messages(), QStringList{message});
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
        if (reply.hold)
            QTRY_COMPARE_WITH_TIMEOUT(server->closed_held, 1, 10000);
    }

    // Once the wizard is closed, the reply under way may take `stopped_limit` more, not the
    // reply's own limit; then it is abandoned, and the program's log says so.
    void a_closed_wizard_waits_for_its_reply_only_so_long() {
        server->script = {{200, issues(1, 1), {}, true}};
        tune = [](PageImportProgress& page) {
            page.stopped_limit = std::chrono::milliseconds(500);
        };
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 10000);
        wizard->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server->closed_held, 1, 10000);
        QVERIFY(!server->answer_held({200, issues(1, 1)}));
        QCOMPARE(items_of(*fixture->holder->get_source()), QStringList());
        QCOMPARE(program_log.messages(),
                 QStringList{"The import stopped when its window was closed: the reply under way "
                             "did not finish in time and was abandoned."});
    }

    // A redirect of a request with the token is followed only to the same origin.
    void a_redirect_elsewhere_is_not_followed() {
        ScriptedServer elsewhere;
        elsewhere.script = {{200, issues(1, 1)}};
        QUrl target = elsewhere.base();
        target.setHost("localhost");
        server->script = {{302, "", {{"Location", target.resolved(QUrl("/x")).toEncoded()}}}};
        start("o/n", "t");
        QVERIFY(settled());
        QTest::qWait(50);
        QVERIFY(elsewhere.requests.isEmpty());
        QVERIFY2(log_lines().last().startsWith("REST API request failed: "),
                 qPrintable(log_lines().join('\n')));
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
    }

    void failures_end_the_import_data() {
        QTest::addColumn<int>("http_status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no access") << 401 << QByteArray("{}") << "REST API request failed: ";
        QTest::newRow("no such repository")
            << 404 << QByteArray("{}") << "REST API request failed: ";
        QTest::newRow("a web page")
            << 200 << QByteArray(" <!DOCTYPE html><html><body>Sign in</body></html>")
            << "Cannot import REST API response: The server replied with a web page (HTML), not "
               "with GitHub's JSON data.";
        QTest::newRow("not JSON") << 200 << QByteArray("Service unavailable")
                                  << "Cannot import REST API response: The server's reply is not "
                                     "GitHub's JSON data: it cannot be read as JSON.";
        QTest::newRow("an object instead of a list")
            << 200 << QByteArray(R"({"message": "x"})")
            << "Cannot import REST API response: The GitHub issue records are not a list";
        QTest::newRow("a record without a title")
            << 200 << QByteArray(R"([{"number": 1}])")
            << "Cannot import REST API response: GitHub issue record 1 has no \"title\"";
    }
    void failures_end_the_import() {
        QFETCH(int, http_status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        server->script = {{http_status, body}};
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(settled());
        QCOMPARE(server->requests.size(), 1);
        QVERIFY2(page()->log->toPlainText().startsWith(logged),
                 qPrintable(page()->log->toPlainText()));
        QCOMPARE(log_lines().size(), 1);
        QCOMPARE(program_log.messages().size(), 1);
        QVERIFY(program_log.messages().first().startsWith(log_lines().first()));
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
        QVERIFY(!wizard->button(QWizard::FinishButton)->isEnabled());
        QCOMPARE(items_of(*fixture->holder->get_source()), QStringList());
    }

    // GitHub's reason follows Qt's error text: the "message" of its JSON reply and, for a rate
    // limit, when the limit resets in local time (here Berlin's winter time, UTC+1).
    void github_says_why_data() {
        QTest::addColumn<int>("http_status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<QString>("qt_text");
        QTest::addColumn<QString>("said");
        const QByteArray rate_limit =
            R"({"message": "API rate limit exceeded for 127.0.0.1.", "documentation_url": )"
            R"("https://docs.github.com/rest/overview/rate-limits-for-the-rest-api"})";
        // The fake clock stands at 2021-01-04 00:00 UTC; the limit resets at 12:34:56 UTC.
        const QByteArray reset = QByteArray::number(1609718400 + 12 * 3600 + 34 * 60 + 56);
        QTest::newRow("a rate limit")
            << 403 << rate_limit
            << HeaderList{{"X-RateLimit-Limit", "60"},
                          {"X-RateLimit-Remaining", "0"},
                          {"X-RateLimit-Reset", reset}}
            << "server replied: Scripted"
            << "GitHub says: \"API rate limit exceeded for 127.0.0.1.\". The rate limit resets "
               "at 13:34:56 (local time); start the import again after that.";
        QTest::newRow("a rate limit that resets tomorrow")
            << 429 << rate_limit
            << HeaderList{{"x-ratelimit-remaining", "0"},
                          {"x-ratelimit-reset", QByteArray::number(1609718400 + 86400 + 3600)}}
            << "server replied: Scripted"
            << "GitHub says: \"API rate limit exceeded for 127.0.0.1.\". The rate limit resets "
               "at 2021-01-05 02:00:00 (local time); start the import again after that.";
        QTest::newRow("a secondary rate limit")
            << 403 << QByteArray(R"({"message": "You have exceeded a secondary rate limit."})")
            << HeaderList{{"Retry-After", "60"}} << "server replied: Scripted"
            << "GitHub says: \"You have exceeded a secondary rate limit.\". GitHub asks to wait "
               "60 seconds before trying again.";
        QTest::newRow("forbidden, not a rate limit")
            << 403 << QByteArray(R"({"message": "Resource not accessible by integration"})")
            << HeaderList{{"X-RateLimit-Remaining", "59"}, {"X-RateLimit-Reset", reset}}
            << "server replied: Scripted"
            << "GitHub says: \"Resource not accessible by integration\".";
        QTest::newRow("a refused token")
            << 401
            << QByteArray(R"({"message": "Bad credentials", "documentation_url": "x", )"
                          R"("status": "401"})")
            << HeaderList{} << "Host requires authentication"
            << "GitHub says: \"Bad credentials\".";
        QTest::newRow("a web page")
            << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
            << HeaderList{} << "server replied: Scripted"
            << "The server replied with a web page (HTML), not with GitHub's JSON data.";
        QTest::newRow("not JSON") << 500 << QByteArray("oops") << HeaderList{}
                                  << "server replied: Scripted"
                                  << "The server's reply is not GitHub's JSON data: it cannot be "
                                     "read as JSON.";
        QTest::newRow("JSON without a message") << 404 << QByteArray(R"({"status": "404"})")
                                                << HeaderList{} << "server replied: Scripted"
                                                << "";
    }
    void github_says_why() {
        QFETCH(int, http_status);
        QFETCH(QByteArray, body);
        QFETCH(HeaderList, headers);
        QFETCH(QString, qt_text);
        QFETCH(QString, said);
        clock.set(Timestamp::from_microseconds(qint64(1609718400) * 1'000'000));
        clock.set_time_zone(QTimeZone("Europe/Berlin"));
        server->script = {{http_status, body, headers}};
        LogCapture program_log(LogLevel::Warning);
        start("o/n", "t");
        QVERIFY(settled());
        const QString logged = page()->log->toPlainText();
        QVERIFY2(logged.startsWith("REST API request failed: "), qPrintable(logged));
        if (said.isEmpty()) {
            QVERIFY2(logged.endsWith(qt_text), qPrintable(logged));
        } else {
            QVERIFY2(logged.endsWith(qt_text + ". " + said), qPrintable(logged));
        }
        QCOMPARE(program_log.messages(), QStringList{logged});
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
    }

    // GitHub's words are text from outside: one short plain line, without control characters
    // or marks that would turn the line around, never read as markup.
    void github_message_is_quoted_short_and_plain() {
        const QString message = QStringLiteral("<b>bold</b>\n<img src=x>") + QChar(0) +
                                QStringLiteral("\u202Eevil\r\n") + QString(500, u'w');
        json::Json body = json::Json::object();
        body["message"] = message.toStdString();
        server->script = {{403, QByteArray::fromStdString(body.dump())}};
        start("o/n");
        QVERIFY(settled());
        QCOMPARE(page()->log->document()->blockCount(), 1);
        const QString logged = page()->log->toPlainText();
        QVERIFY2(logged.contains("GitHub says: \"<b>bold</b> <img src=x>evil...\"."),
                 qPrintable(logged));
        QVERIFY(!logged.contains(QChar(0)));
        QVERIFY(!logged.contains(QChar(0x202E)));
        QVERIFY(!logged.contains(QString(201, u'w')));
        QVERIFY(!page()->log->toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    // The server's own text (here the reason phrase of an error, which Qt's error text quotes)
    // shows in the log as sent: a log line is a plain paragraph.
    void server_text_shows_as_sent_data() {
        QTest::addColumn<QString>("reason");
        for (const HostileName& hostile : hostile_names())
            QTest::newRow(hostile.tag) << hostile.name;
    }
    void server_text_shows_as_sent() {
        QFETCH(QString, reason);
        ScriptedReply reply{404, "{}"};
        reply.reason = reason.toLatin1();
        server->script = {reply};
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(settled());
        QCOMPARE(program_log.messages().size(), 1);
        const QString logged = program_log.messages().first();
        QVERIFY2(logged.endsWith(reason), qPrintable(logged));
        QCOMPARE(page()->log->toPlainText(), logged);
        QCOMPARE(page()->log->document()->blockCount(), 1);
        QVERIFY(!page()->log->toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    // A token that cannot go into a header stops the import before anything is sent, with a
    // refusal that says what to do and does not quote it.
    // A control character inside the token (a line break would end the header's line and send
    // the rest as a header of its own) is refused the same way.
    void a_token_that_cannot_be_sent_sends_nothing_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("held"); // what the refusal says the token holds
        const QString unsendable = QStringLiteral("%1, which cannot be sent to GitHub");
        QTest::newRow("outside ISO-8859-1")
            << QStringLiteral("tok\u20ac")
            << "a character that cannot be sent to GitHub (only ISO-8859-1 characters can)";
        QTest::newRow("an inner line break")
            << "tok\r\nX-Injected: yes" << unsendable.arg("a line break");
        QTest::newRow("an inner line feed") << "to\nk" << unsendable.arg("a line break");
        QTest::newRow("a NUL") << QStringLiteral("to") + QChar(0) + QStringLiteral("k")
                               << unsendable.arg("the control character U+0000");
        QTest::newRow("a tab") << "to\tk" << unsendable.arg("a tab");
        QTest::newRow("DEL") << "to\x7Fk" << unsendable.arg("the control character U+007F");
        QTest::newRow("a C1 control")
            << QStringLiteral("to\u0085k") << unsendable.arg("the control character U+0085");
    }
    void a_token_that_cannot_be_sent_sends_nothing() {
        QFETCH(QString, token);
        QFETCH(QString, held);
        expect_refused("o/n", token,
                       "Cannot import from GitHub: the token holds " + held +
                           ". Copy the token from GitHub again, paste it alone into the token "
                           "field, and start the import again.");
    }

    // The source is asked for at each reply: one that replays by then refuses, and says so.
    void a_source_that_loads_meanwhile_is_reported() {
        server->script = {{200, issues(1, 1)}};
        start("o/n");
        fixture->holder->get_source()->_begin_loading(); // a new replay, as after a repair
        QVERIFY(settled());
        QCOMPARE(page()->log->toPlainText(),
                 QStringLiteral("Cannot import REST API response: The data is still loading. "
                                "Please try again in a moment."));
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(!page()->isComplete());
    }

    void an_empty_list_completes() {
        server->script = {{200, "[]"}};
        start("o/n");
        QVERIFY(settled());
        QVERIFY(log_lines().contains("Did not create any new work items"));
        QVERIFY(page()->isComplete());
        QCOMPARE(status(), DONE);
    }

    // A title with a NUL and a right-to-left override comes in without them, and the data file
    // holds no NUL.
    void control_characters_in_titles_are_dropped() {
        fixture = std::make_unique<HolderFixture>(dir->filePath("local.txt"), false, false);
        server->script = {{200, R"([{"number": 5, "title": "a\u0000b\u202Ec\u2068d\u0007"}])"}};
        start("o/n");
        QVERIFY(settled());
        QCOMPARE(status(), DONE);
        QCOMPARE(items_of(*fixture->holder->get_source()), QStringList{"o/n: 5 - abcd"});
        QFile data(dir->filePath("local.txt"));
        QVERIFY(data.open(QIODevice::ReadOnly));
        const QByteArray bytes = data.readAll();
        QVERIFY(bytes.contains("5 - abcd"));
        QVERIFY(!bytes.contains('\0'));
        QVERIFY(!bytes.contains("\xE2\x80\xAE"));
    }

    // Two good pages stay imported; the third's failure shows, then how many issues of the
    // pages before are kept (issue 1 was in the data already, without its tag: it is updated,
    // not added), and the page stays complete. A
    // third page with a malformed record imports none of its records.
    void a_failure_after_good_pages_data() {
        QTest::addColumn<ScriptedReply>("third");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not JSON") << ScriptedReply{200, "not json"}
                                  << "Cannot import REST API response: The server's reply is not "
                                     "GitHub's JSON data: it cannot be read as JSON.";
        QTest::newRow("a malformed record after a good one")
            << ScriptedReply{200, R"([{"number": 9, "title": "Nine"}, {"number": 10}])"}
            << "Cannot import REST API response: GitHub issue record 2 has no \"title\"";
        QTest::newRow("refused") << ScriptedReply{500, R"({"message": "Server Error"})"}
                                 << "REST API request failed: ";
    }
    void a_failure_after_good_pages() {
        QFETCH(ScriptedReply, third);
        QFETCH(QString, failure);
        import_github_issues(*fixture->holder->get_source(), "o/n",
                             json::parse(QString::fromLatin1(issues(1, 1))), {});
        const auto next = [this](int page) {
            return QList<std::pair<QByteArray, QByteArray>>{
                {"Link",
                 "<" +
                     server->address("/repos/o/n/issues?page=" + QString::number(page)).toLatin1() +
                     ">; rel=\"next\""}};
        };
        server->script = {{200, issues(1, 2), next(2)}, {200, issues(3, 1), next(3)}, third};
        // What is kept shows in the program's log at its default level.
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 3, 10000);
        QVERIFY(settled());
        QCOMPARE(log_lines().filter("backlog \"o/n\"").size(), 2);
        const QString kept = QStringLiteral(
            "Page 3 of the issues was not imported; the issues of pages 1 to 2 are kept: 2 added, "
            "1 updated.");
        QCOMPARE(log_lines().last(), kept);
        QVERIFY2(log_lines().at(log_lines().size() - 2).startsWith(failure),
                 qPrintable(log_lines().join('\n')));
        QVERIFY(program_log.messages().contains(kept));
        QCOMPARE(status(), ERROR_STATUS);
        QVERIFY(page()->isComplete());
        QCOMPARE(items_of(*fixture->holder->get_source()),
                 (QStringList{"o/n: 1 - Issue 1 [ #bug ]", "o/n: 2 - Issue 2 [ #bug ]",
                              "o/n: 3 - Issue 3 [ #bug ]"}));
    }

    // A reply nested deeper than a page of issues is refused before it is parsed, however deep
    // (a parse, copy or destruction of it would recurse once per level); brackets inside a
    // string are text, and 64 levels are still read.
    void a_deeply_nested_reply_is_refused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::newRow("arrays 200,000 deep")
            << QByteArray(200000, '[') + QByteArray(200000, ']') << true;
        QTest::newRow("objects 65 deep")
            << QByteArray("{\"a\":").repeated(65) + "1" + QByteArray(65, '}') << true;
        QTest::newRow("never closed") << QByteArray(1 << 20, '[') << true;
        QTest::newRow("64 levels") << QByteArray(64, '[') + QByteArray(64, ']') << false;
        QTest::newRow("brackets inside a title")
            << "[{\"number\": 1, \"title\": \"\\\"[" + QByteArray(1000, '[') + "\"}]" << false;
    }
    void a_deeply_nested_reply_is_refused() {
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        server->script = {{200, body}};
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(settled());
        const QString refusal = QStringLiteral(
            "Cannot import REST API response: The server's reply nests its values more than 64 "
            "levels deep, which no page of issues does; it was not read.");
        if (refused) {
            QCOMPARE(log_lines(), QStringList{refusal});
            QCOMPARE(program_log.messages().size(), 1);
            QVERIFY(program_log.messages().first().startsWith(refusal));
            QCOMPARE(status(), ERROR_STATUS);
        } else {
            QVERIFY(!log_lines().contains(refusal));
        }
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), body.startsWith("[{") ? 1 : 0);
    }

    // A next link that names a page already requested ends the import after the page that
    // named it, keeping what was imported: a server that pages in a circle is followed once
    // round, not for ever. Each reply names the next link of its row in turn.
    void a_page_already_requested_is_not_requested_again_data() {
        QTest::addColumn<QStringList>("links");
        QTest::newRow("the page itself") << QStringList{"/repos/o/n/issues?per_page=100"};
        QTest::newRow("its path written with a dot segment")
            << QStringList{"/repos/o/./n/issues?per_page=100"};
        QTest::newRow("the page before")
            << QStringList{"/repos/o/n/issues?page=2", "/repos/o/n/issues?per_page=100"};
        QTest::newRow("a later page naming the one before it") << QStringList{
            "/repos/o/n/issues?page=2", "/repos/o/n/issues?page=3", "/repos/o/n/issues?page=2"};
    }
    void a_page_already_requested_is_not_requested_again() {
        QFETCH(QStringList, links);
        const QString back_to = links.last();
        server->endless = [this, links](int request) {
            return ScriptedReply{
                200, issues(request * 10, 1),
                next_link(server->address(links.value(request - 1, links.last())))};
        };
        LogCapture program_log(LogLevel::Warning);
        start("o/n", QString(), 10);
        QVERIFY(settled());
        QTest::qWait(100);
        const int pages = int(links.size());
        QCOMPARE(server->requests.size(), pages);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), pages);
        const QString message =
            QStringLiteral("The server named a page that was already read as the next page (%1). "
                           "The import stops here; the issues of %2 are kept: %3 added, 0 "
                           "updated.")
                .arg(server->address(back_to))
                .arg(pages == 1 ? QStringLiteral("page 1")
                                : QStringLiteral("pages 1 to %1").arg(pages))
                .arg(pages);
        QCOMPARE(log_lines().last(), message);
        QVERIFY(program_log.messages().last().startsWith(message));
        QCOMPARE(status(), QStringLiteral("Paging stopped after page %1: the server named a page "
                                          "already read as the next one. Issues added: %1, "
                                          "updated: 0. You can now close this window.")
                               .arg(pages));
        QVERIFY(page()->isComplete());
    }

    // A server that names a new next page each time is followed for `max_pages` pages, no
    // further: 1,000 unless a test lowers it (1,000 replies take a minute under the sanitizers).
    void paging_stops_after_the_most_pages() {
        server->endless = [this](int request) {
            return ScriptedReply{200, "[]",
                                 next_link(server->address("/repos/o/n/issues?page=" +
                                                           QString::number(request + 1)))};
        };
        start("o/n", QString(), 5);
        QVERIFY(settled());
        QTest::qWait(100);
        QCOMPARE(server->requests.size(), 5);
        QCOMPARE(log_lines().filter("Did not create any new work items").size(), 5);
        QCOMPARE(log_lines().last(),
                 QStringLiteral("The server names more than 5 pages of issues. The import stops "
                                "after page 5; the issues of pages 1 to 5 are kept: 0 added, 0 "
                                "updated."));
        QCOMPARE(status(), QStringLiteral("Paging stopped after page 5: the server names more "
                                          "than 5 pages, the most that one import reads. Issues "
                                          "added: 0, updated: 0. You can now close this window."));
        QVERIFY(page()->isComplete());

        ImportWizard fresh(fixture->holder, nullptr, server->base());
        QCOMPARE(fresh.page_progress->max_pages, 1000);
    }

    // A reply larger than 32 MiB is aborted while it arrives, whether its length is announced
    // or not; one of exactly 32 MiB is read.
    void a_reply_over_the_size_limit_is_aborted_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("length");
        QTest::addColumn<bool>("refused");
        const qint64 limit = PageImportProgress::MAX_REPLY_BYTES;
        QCOMPARE(limit, qint64(32) * 1024 * 1024);
        QTest::newRow("announced") << QByteArray() << false << true;
        QTest::newRow("streamed without a length")
            << QByteArray("[") + QByteArray(limit, ' ') + "]" << false << true;
        QTest::newRow("exactly the limit")
            << QByteArray("[") + QByteArray(limit - 2, ' ') + "]" << false << false;
    }
    void a_reply_over_the_size_limit_is_aborted() {
        QFETCH(QByteArray, body);
        QFETCH(bool, length);
        QFETCH(bool, refused);
        ScriptedReply reply{200, body};
        reply.length = length;
        if (body.isEmpty()) {
            // The header announces more than the limit; the body never comes.
            reply.body = "[";
            reply.headers = {
                {"Content-Length", QByteArray::number(PageImportProgress::MAX_REPLY_BYTES + 1)}};
            reply.keep_open = true;
        }
        server->script = {reply};
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QVERIFY(QTest::qWaitFor([this] { return !page()->is_requesting(); }, 60000));
        const QString refusal = QStringLiteral(
            "Cannot import REST API response: The server sent more than 32 MiB for one page of "
            "issues, far more than a page holds; it was not read.");
        if (refused) {
            QCOMPARE(log_lines(), QStringList{refusal});
            QCOMPARE(program_log.messages(), QStringList{refusal});
            QCOMPARE(status(), ERROR_STATUS);
        } else {
            QVERIFY(log_lines().contains("Did not create any new work items"));
            QCOMPARE(status(), DONE);
        }
    }

    // Once the wizard is closed, the reply under way is imported and no further page is
    // requested; both logs say that the import stopped and what is kept (the program's at its
    // default level).
    void closing_the_wizard_stops_the_paging() {
        server->script = {
            {200, issues(1, 1), next_link(server->address("/repos/o/n/issues?page=2"))},
            {200, "", {}, true}};
        server->endless = [this](int request) {
            return ScriptedReply{200, issues(request, 1),
                                 next_link(server->address("/repos/o/n/issues?page=" +
                                                           QString::number(request + 1)))};
        };
        LogCapture program_log(LogLevel::Warning);
        start("o/n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, 10000);
        QString shown_log;
        connect(page()->log->document(), &QTextDocument::contentsChanged, this,
                [this, &shown_log] { shown_log = page()->log->toPlainText(); });
        wizard->reject();
        QVERIFY(server->answer_held(
            {200, issues(2, 1), next_link(server->address("/repos/o/n/issues?page=3"))}));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 10000);
        QTest::qWait(100);
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), 2);
        const QString message = QStringLiteral(
            "The import stopped when its window was closed: page 3 of the issues was not "
            "requested; the issues of pages 1 to 2 are kept: 2 added, 0 updated.");
        QVERIFY2(shown_log.endsWith(u'\n' + message), qPrintable(shown_log));
        QVERIFY(program_log.messages().contains(message));
    }

    // A quoted parameter of the "link" header is read with its escapes: a quote inside it
    // neither turns the page before it into the next one nor makes a link written inside it
    // followed.
    void quoted_link_parameters_are_text_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("followed");
        QTest::newRow("an escaped quote before the next link")
            << "<%1?per_page=100>; title=\"say \\\"hi\", <%1?page=2>; rel=\"next\"" << true;
        QTest::newRow("a link inside a title")
            << "<%1?per_page=100>; rel=\"self\"; title=\"\\\", <%1?page=2>; rel=next; x=\\\"\""
            << false;
    }
    void quoted_link_parameters_are_text() {
        QFETCH(QString, header);
        QFETCH(bool, followed);
        const QString issues_path = server->address("/repos/o/n/issues");
        server->script = {{200, issues(1, 1), {{"Link", header.arg(issues_path).toLatin1()}}},
                          {200, issues(2, 1)}};
        start("o/n");
        QVERIFY(settled());
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), followed ? 2 : 1);
        if (followed)
            QCOMPARE(server->requests[1].target, QByteArray("/repos/o/n/issues?page=2"));
        QCOMPARE(status(), DONE);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), followed ? 2 : 1);
    }

    // A repository whose address Qt would send changed (a name of a dot and one character) is
    // refused before anything is sent; others with dots go out as built.
    void a_name_the_network_library_would_change_is_refused() {
        expect_refused(
            "octo/.n", "t",
            "Cannot import from GitHub: the issues of \"octo/.n\" cannot be requested, because "
            "the network library would change their address (it drops a name of a dot and one "
            "character from it). To bring them in, save them as a CSV task list and import that.");
        if (QTest::currentTestFailed())
            return;
        delete wizard;

        server->script = {{200, issues(1, 1)}};
        start("octo/.nn");
        QVERIFY(settled());
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(server->requests.first().target,
                 QByteArray("/repos/octo/.nn/issues?per_page=100"));
    }

    // A repository text that is not an owner/repository pair never reaches an address.
    void only_repository_names_are_requested_data() {
        QTest::addColumn<QString>("repo");
        QTest::newRow("a path upwards") << "o/../../user";
        QTest::newRow("a query") << "o/n?per_page=1&x=";
        QTest::newRow("a fragment") << "o/n#x";
        QTest::newRow("no slash") << "name";
        QTest::newRow("three segments") << "o/n/issues";
        QTest::newRow("an encoded slash") << "o/n%2F..";
        QTest::newRow("dot dot") << "o/..";
    }
    void only_repository_names_are_requested() {
        QFETCH(QString, repo);
        expect_refused(repo, "t",
                       QStringLiteral("Cannot import from GitHub: \"%1\" is not an "
                                      "owner/repository pair such as \"octocat/hello-world\"")
                           .arg(repo));
    }

    // A pair pasted with blanks or a line break around it is the pair: requested and named so.
    void a_repository_is_taken_trimmed_data() {
        QTest::addColumn<QString>("repo");
        QTest::newRow("a blank at the end") << "o/n ";
        QTest::newRow("blanks around it") << "  o/n  ";
        QTest::newRow("a tab and a line break") << "\to/n\r\n";
    }
    void a_repository_is_taken_trimmed() {
        QFETCH(QString, repo);
        server->script = {{200, issues(1, 1)}};
        start(repo);
        QVERIFY(settled());
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(server->requests.first().target, QByteArray("/repos/o/n/issues?per_page=100"));
        QCOMPARE(log_lines().first(), QStringLiteral("Created backlog \"o/n\""));
        QCOMPARE(status(), DONE);
    }

    void repository_names_data() {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "octocat/Hello-World"
                               << "/api/v3/repos/octocat/Hello-World/issues";
        QTest::newRow("dots and underscores") << "a_b/.github"
                                              << "/api/v3/repos/a_b/.github/issues";
        QTest::newRow("empty owner") << "/n"
                                     << "";
        QTest::newRow("empty name") << "o/"
                                    << "";
        QTest::newRow("a single dot") << "o/."
                                      << "";
        QTest::newRow("a blank inside") << "o/my repo"
                                        << "";
        QTest::newRow("a backslash") << "o\\n/x"
                                     << "";
        QTest::newRow("a line break") << "o/n\n"
                                      << "";
        QTest::newRow("a letter outside ASCII") << "o/caf\u00e9"
                                                << "";
        QTest::newRow("an owner too long") << QString(40, u'a') + "/n"
                                           << "";
    }
    void repository_names() {
        QFETCH(QString, repo);
        QFETCH(QString, path);
        const std::optional<QUrl> url = github_issues_url(QUrl("https://ghe.example/api/v3"), repo);
        QCOMPARE(is_owner_repository_pair(repo), !path.isEmpty());
        QCOMPARE(url.has_value(), !path.isEmpty());
        if (url) {
            QCOMPARE(url->path(), path);
            QCOMPARE(url->query(), QStringLiteral("per_page=100"));
            QCOMPARE(url->host(), QStringLiteral("ghe.example"));
        }
    }

    // Qt sends an address with its path normalised, and drops a segment of a dot and one
    // character while doing so: such an address is known before it is sent.
    void addresses_sent_as_built_data() {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<bool>("as_built");
        QTest::newRow("plain") << "octo/n" << true;
        QTest::newRow("a dot and a letter") << "octo/.n" << false;
        QTest::newRow("a dot and a hyphen") << "octo/.-" << false;
        QTest::newRow("a dot and two letters") << "octo/.nn" << true;
        QTest::newRow("a dotted name") << "a_b/.github" << true;
        QTest::newRow("two dots and a letter") << "octo/..n" << true;
    }
    void addresses_sent_as_built() {
        QFETCH(QString, repo);
        QFETCH(bool, as_built);
        const std::optional<QUrl> url = github_issues_url(QUrl("https://ghe.example/api/v3"), repo);
        QVERIFY(url);
        QCOMPARE(sent_as_built(*url), as_built);
    }

    void next_links_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("next");
        QTest::newRow("no header") << "" << QString();
        QTest::newRow("only the last page") << R"(<https://a/x?page=9>; rel="last")" << QString();
        QTest::newRow("next first")
            << R"(<https://a/x?page=2>; rel="next", <https://a/x?page=9>; rel="last")"
            << "https://a/x?page=2";
        QTest::newRow("prev before next")
            << R"(<https://a/x?page=1>; rel="prev", <https://a/x?page=3>; rel="next")"
            << "https://a/x?page=3";
        QTest::newRow("unquoted, other case") << "<https://a/x?page=2>;REL=Next"
                                              << "https://a/x?page=2";
        QTest::newRow("several relation types")
            << R"(<https://a/x?page=2>; title="a, b"; rel="last next")"
            << "https://a/x?page=2";
        QTest::newRow("a comma in the address") << R"(<https://a/x?q=a,b&page=2>; rel="next")"
                                                << "https://a/x?q=a,b&page=2";
        QTest::newRow("nextish is not next") << R"(<https://a/x>; rel="nextish")" << QString();
        QTest::newRow("an escaped quote in a title")
            << "<https://a/x?page=1>; title=\"\\\"\"; rel=\"self\", <https://a/x?page=2>; "
               "rel=\"next\""
            << "https://a/x?page=2";
        QTest::newRow("a link inside a quoted title")
            << "<https://a/x?page=1>; title=\"\\\", <https://evil/x>; rel=next; t=\\\"\""
            << QString();
        QTest::newRow("an escaped backslash ends before the quote")
            << "<https://a/x?page=2>; title=\"a\\\\\"; rel=\"next\""
            << "https://a/x?page=2";
        QTest::newRow("a quote never closed")
            << "<https://a/x?page=2>; title=\"a; rel=\"next\"" << QString();
        QTest::newRow("only the first rel counts")
            << R"(<https://a/x?page=2>; rel="prev"; rel="next")" << QString();
        QTest::newRow("blanks around the equals sign") << R"(<https://a/x?page=2> ; rel = "next")"
                                                       << "https://a/x?page=2";
        QTest::newRow("a trailing semicolon before the next link")
            << R"(<https://a/x?page=1>; rel="prev";, <https://a/x?page=3>; rel="next")"
            << "https://a/x?page=3";
        QTest::newRow("an unquoted value with a blank")
            << R"(<https://a/x?page=1>; title=a b; rel=prev, <https://a/x?page=3>; rel=next)"
            << "https://a/x?page=3";
        QTest::newRow("a tab between relation types") << "<https://a/x?page=2>; rel=\"last\tnext\""
                                                      << "https://a/x?page=2";
    }
    void next_links() {
        QFETCH(QString, header);
        QFETCH(QString, next);
        QCOMPARE(next_page_link(header).target.value_or(QString()), next);
    }

    // Where a header breaks the syntax, reading stops and says where and why; a header read to
    // its end says nothing.
    void link_headers_read_up_to_a_break_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("read to its end")
            << R"(<https://a/x?page=1>; rel="prev", <https://a/x?page=9>; rel="last",)"
            << "";
        QTest::newRow("text before the first link")
            << R"(rel="next" <https://a/x?page=2>)"
            << R"(from character 1 on: a link must begin with "<")";
        QTest::newRow("an address never closed")
            << R"(<https://a/x?page=1>; rel="prev", <https://a/x?page=2; rel="next")"
            << R"(from character 35 on: the address begun with "<" is not closed with ">")";
        QTest::newRow("text after the parameters")
            << R"(<https://a/x?page=1>; rel="prev" x, <https://a/x?page=2>; rel="next")"
            << R"(from character 34 on: a link's parameters are followed by text that is )"
               R"(neither ";" nor ",")";
    }
    void link_headers_read_up_to_a_break() {
        QFETCH(QString, header);
        QFETCH(QString, unreadable);
        const NextPageLink link = next_page_link(header);
        QVERIFY(!link.target);
        QCOMPARE(link.unreadable, unreadable);
    }

    void request_addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("HTTPS") << "https://api.github.com/repos" << true;
        QTest::newRow("HTTP to 127.0.0.1") << "http://127.0.0.1:8080/" << true;
        QTest::newRow("HTTP to localhost") << "http://localhost/" << true;
        QTest::newRow("HTTP to ::1") << "http://[::1]:80/" << true;
        QTest::newRow("HTTP elsewhere") << "http://api.github.com/" << false;
        QTest::newRow("HTTP to a private address") << "http://10.0.0.1/" << false;
        QTest::newRow("another scheme") << "ftp://127.0.0.1/" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void request_addresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(allowed_request_address(QUrl(url)), allowed);
    }

    void origins_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("default port written out") << "https://API.github.com/x"
                                                  << "https://api.github.com:443/y" << true;
        QTest::newRow("another port") << "https://a/x"
                                      << "https://a:8443/x" << false;
        QTest::newRow("another scheme") << "https://a/x"
                                        << "http://a/x" << false;
        QTest::newRow("another host") << "https://a/x"
                                      << "https://a.evil/x" << false;
    }
    void origins() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(same_origin(QUrl(a), QUrl(b)), same);
    }

    // A closed wizard waits for its import's reply, then goes; one that is destroyed aborts it.
    void the_wizard_outlives_its_close_until_the_reply() {
        server->script = {{200, issues(1, 1), {}, true}};
        start("o/n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 10000);
        wizard->reject();
        QTest::qWait(50);
        QVERIFY(wizard);
        QVERIFY(page()->is_requesting());
        delete wizard;
        QTRY_COMPARE_WITH_TIMEOUT(server->closed_held, 1, 10000);

        server->script = {{200, issues(1, 1)}};
        start("o/n");
        wizard->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 10000);
        QCOMPARE(items_of(*fixture->holder->get_source()).size(), 1); // imported all the same
    }
};

QTEST_MAIN(TstGithubImportPage)
#include "tst_github_import_page.moc"
