/*
 * Lets a new start find a program that is already running, over a local socket. acquire first acts
 * as the client: it sends HELLO, and an ACK in return means another instance. If nobody is there,
 * _listen makes this process the server, which answers later starts and emits
 * another_instance_launched for each valid greeting. When neither role can be settled, the outcome
 * is Unavailable and the single-instance check is given up.
 */
#include "lw/desktop/application/single_instance.h"

#include "lw/core/base/log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.single_instance"));
    return log;
}

// Limits what either side reads from a peer it does not know yet. It must not be smaller than the
// greetings: HELLO is 24 bytes and ACK 25, newline included.
constexpr int MAX_LINE = 64;

} // namespace

// Both sides compare the whole text and use the newline as the end of the message, so programs
// with differing texts would treat each other as strangers.
const QByteArray SingleInstanceGuard::HELLO = QByteArrayLiteral("larkwell-desktop wake 1\n");
const QByteArray SingleInstanceGuard::ACK = QByteArrayLiteral("larkwell-desktop awake 1\n");

SingleInstanceGuard::SingleInstanceGuard(QString server_name, QObject* parent)
    : QObject(parent), _server_name(std::move(server_name)) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

// Each start by the same user must arrive at the same name. A runtime folder /run/user/1000 gives
// /run/user/1000/larkwell-desktop.sock; without such a folder, the user "dev user" gives
// larkwell-desktop-dev_user.
QString SingleInstanceGuard::default_server_name() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("larkwell-desktop.sock"));
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("larkwell-desktop-") + user;
}

bool SingleInstanceGuard::is_listening() const {
    return _server && _server->isListening();
}

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(int timeout_ms) {
    bool nobody_there = false;
    const Outcome woken = _wake_running_instance(timeout_ms, nobody_there);
    // Unavailable alone is ambiguous. The flag separates a free name, where listening makes sense,
    // from a name that something else holds or that could not be reached.
    if (!nobody_there)
        return woken;
    if (_listen())
        return Outcome::Listening;
    // Another process may have started listening between our look and our try.
    const Outcome second = _wake_running_instance(timeout_ms, nobody_there);
    // When two programs start together, the one that fails to listen finds the other here.
    if (second == Outcome::AnotherInstance)
        return second;
    logger().warning(QStringLiteral("Could not listen on %1 to detect other instances of "
                                    "Larkwell; starting without the single-instance check")
                         .arg(_server_name));
    return Outcome::Unavailable;
}

// Blocks the caller. The timeout applies to the connection and to each wait for data separately,
// so the whole call can take longer than timeout_ms.
SingleInstanceGuard::Outcome SingleInstanceGuard::_wake_running_instance(int timeout_ms,
                                                                         bool& nobody_there) {
    nobody_there = false;
    QLocalSocket socket;
    socket.connectToServer(_server_name);
    if (!socket.waitForConnected(timeout_ms)) {
        const auto error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError ||
            error == QLocalSocket::ConnectionRefusedError) {
            nobody_there = true;
            return Outcome::Unavailable;
        }
        logger().warning(QStringLiteral("Could not reach %1 (%2); starting without the "
                                        "single-instance check")
                             .arg(_server_name, socket.errorString()));
        return Outcome::Unavailable;
    }
    socket.write(HELLO);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < MAX_LINE) {
        // Buffered bytes are read before any wait, because waitForReadyRead waits for new data and
        // could run into the timeout. A reply that arrives in pieces is joined over several
        // rounds.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeout_ms))
            break;
        reply += socket.read(MAX_LINE - reply.size());
    }
    socket.disconnectFromServer();
    // A reply cut short by the timeout fails this comparison too, as it lacks the newline.
    if (reply == ACK)
        return Outcome::AnotherInstance;
    logger().warning(QStringLiteral("Something that is not Larkwell answers on %1; starting "
                                    "without the single-instance check")
                         .arg(_server_name));
    return Outcome::Unavailable;
}

bool SingleInstanceGuard::_listen() {
    auto* server = new QLocalServer(this);
    // Must precede listen, which creates the socket with these access rights: only the same user
    // may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(4);
    bool listening = server->listen(_server_name);
    // A socket file left by an instance that crashed: nobody answered on it a moment ago.
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError &&
        QLocalServer::removeServer(_server_name))
        listening = server->listen(_server_name);
    if (!listening) {
        // _server is left unset on this path, so is_listening stays false.
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstanceGuard::_on_new_connection);
    _server = server;
    LW_DEBUG(logger(), QStringLiteral("Listening for other instances on %1").arg(_server_name));
    return true;
}

void SingleInstanceGuard::_on_new_connection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _on_ready_read(socket); });
        // A connection that says nothing is dropped after a while.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        // Data may have arrived before readyRead was connected, with no further signal to announce
        // it.
        if (socket->bytesAvailable())
            _on_ready_read(socket);
    }
}

void SingleInstanceGuard::_on_ready_read(QLocalSocket* socket) {
    // Waits for a whole line or 64 bytes. If only 10 bytes of HELLO have come, it returns and the
    // next readyRead tries again; the size limit ends the wait for a peer that sends no newline.
    if (!socket->canReadLine() && socket->bytesAvailable() < MAX_LINE)
        return;
    const QByteArray line = socket->readLine(MAX_LINE + 1);
    if (line != HELLO) {
        logger().warning(QStringLiteral("Ignored a connection on %1 that is not from Larkwell")
                             .arg(_server_name));
        socket->abort();
        return;
    }
    // The answer goes out before the signal, so the waiting process does not depend on how long
    // the signal's handlers take.
    socket->write(ACK);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT another_instance_launched();
}

} // namespace lw
