/*
 * Listens on a free local port, collects the bytes of each connection until a whole request is
 * there, records it, and sends back what the test's handler returns before closing. It works
 * through Qt signals on the thread that owns it, so requests are answered only while that thread's
 * event loop runs. A blocking client on the same thread would wait in vain.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each request with a function of the test,
// standing in for the release endpoint and the OAuth endpoints. One request per connection.

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <stdexcept>

namespace lw::test {

struct HttpRequest {
    QByteArray method;
    QUrl url;                             // path and query, relative
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QUrlQuery query() const { return QUrlQuery(url); }
    /// The body as form fields (application/x-www-form-urlencoded), decoded.
    QMap<QString, QString> form() const {
        // A name that occurs twice keeps its last value, as insert() replaces the earlier one.
        QMap<QString, QString> fields;
        for (const QByteArray& pair : body.split('&')) {
            // Splitting an empty body yields one empty piece, which must not become a field.
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            auto decode = [](QByteArray s) {
                // Plus signs are replaced before percent-decoding, so an encoded plus survives:
                // "a%2Bb+c" becomes "a+b c".
                s.replace('+', ' ');
                return QUrl::fromPercentEncoding(s);
            };
            fields.insert(decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)));
        }
        return fields;
    }
};

struct HttpResponse {
    int status = 200;
    QByteArray content_type = "application/json";
    QByteArray body;
    QByteArray location; // for redirects
};

class HttpStandIn : public QObject {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpStandIn(Handler handler) : _handler(std::move(handler)) {
        // Port 0 lets the system pick a free one, so parallel tests don't collide; port() tells
        // which.
        if (!_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
            throw std::runtime_error("the HTTP stand-in cannot listen");
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return _server.serverPort(); }
    // The path must bring its own leading slash, as nothing is put between it and the port.
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    const QList<HttpRequest>& requests() const { return _requests; }

private:
    void accept() {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            // A request may arrive in pieces. The buffer belongs to one connection and lives as
            // long as the lambda that holds it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                HttpRequest request;
                if (!parse(*buffer, request))
                    return;
                buffer->clear();
                // Recorded before the handler runs, so a handler that looks at requests() finds
                // the current one last.
                _requests.append(request);
                respond(socket, _handler(request));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Returns false while the request is incomplete, and is then called again on the longer
    // buffer. With a content length of 5 and 3 body bytes received it still waits.
    static bool parse(const QByteArray& data, HttpRequest& request) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.url = QUrl::fromEncoded(first.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon separates, so a value such as "host:80" stays whole.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // The lower-case lookup works because names were stored that way; without the header the
        // body counts as empty.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (data.size() - (end + 4) < length)
            return false;
        request.body = data.mid(end + 4, length);
        return true;
    }

    static void respond(QTcpSocket* socket, const HttpResponse& r) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " Stand-in\r\n";
        out += "Content-Type: " + r.content_type + "\r\n";
        if (!r.location.isEmpty())
            out += "Location: " + r.location + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n" + r.body;
        socket->write(out);
        // Closes only after the pending bytes are written, so the response is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    Handler _handler;
    QList<HttpRequest> _requests;
};

} // namespace lw::test
