#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace lw {

/// The single-instance rule of the normal profile. The first process listens on a local socket
/// that only its user can reach (in the user's runtime folder); a later process connects, names
/// the program in a short handshake, and ends once the first one has answered that it woke up.
/// A connection that does not name the program wakes nothing, and a socket that answers
/// something else does not stop a start: both are logged.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    /// The line that a later instance sends, and the first instance's answer.
    static const QByteArray HELLO;
    static const QByteArray ACK;

    enum class Outcome {
        /// This process now listens: it is the first instance.
        Listening,
        /// Another instance of this user answered the handshake and was woken.
        AnotherInstance,
        /// Neither: something else answered, or the socket could not be made. Logged; the
        /// program starts without the rule.
        Unavailable,
    };

    /// `server_name` is the socket's name or path; `default_server_name()` in the program.
    explicit SingleInstanceGuard(QString server_name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    /// "larkwell-desktop.sock" in the user's runtime folder (user-only access), or a name that
    /// carries the user's name where the platform has no such folder.
    static QString default_server_name();

    /// Runs the handshake with a running instance, or starts listening. Waits at most
    /// `timeout_ms` for each step of the handshake.
    Outcome acquire(int timeout_ms = 5000);

    bool is_listening() const;
    const QString& server_name() const { return _server_name; }

Q_SIGNALS:
    /// A later instance of the program completed the handshake.
    void another_instance_launched();

private:
    Outcome _wake_running_instance(int timeout_ms, bool& nobody_there);
    bool _listen();
    void _on_new_connection();
    void _on_ready_read(QLocalSocket* socket);

    QString _server_name;
    QLocalServer* _server = nullptr;
};

} // namespace lw
