// The single-instance handshake between two guards of one process (a later start runs the same
// code): who listens, who is woken, and what a connection that is not the program does.

#include "lw/desktop/application/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

using namespace lw;

namespace {

/// Runs `guard.acquire()` on a thread of its own while this thread serves the first guard.
/// The outcome comes back through an atomic: ThreadSanitizer cannot see `QThread::wait`.
SingleInstanceGuard::Outcome acquire_elsewhere(const QString& name, int timeout_ms = 5000) {
    // The thread's store replaces this starting value before the load below, because the loop
    // there ends only once the thread has finished.
    std::atomic outcome = SingleInstanceGuard::Outcome::Unavailable;
    QThread* thread = QThread::create([&] {
        // Built inside the thread, so the guard and whatever it creates belong to that thread and
        // not to the one serving the first guard.
        SingleInstanceGuard later(name);
        outcome.store(later.acquire(timeout_ms), std::memory_order_release);
    });
    thread->start();
    // `wait(10)` returns false after 10 ms if the thread still runs, so the loop alternates
    // between waiting and handling events. A plain `wait()` would block the event loop that the
    // first guard, or another server on this thread, needs to answer the later one.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    return outcome.load(std::memory_order_acquire);
}

} // namespace

// Each socket sits in a fresh temporary folder, so tests cannot meet each other's guards. Guards
// and servers made in a test body live on the test thread and react only while its events are
// processed, in `acquire_elsewhere` or a `QTRY_` macro.
class TstSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void later_guards_wake_the_first() {
        QTemporaryDir dir;
        const QString name = QDir(dir.path()).filePath("guard.sock");
        SingleInstanceGuard first(name);
        QCOMPARE(first.acquire(), SingleInstanceGuard::Outcome::Listening);
        QVERIFY(first.is_listening());
        QSignalSpy woken(&first, &SingleInstanceGuard::another_instance_launched);
        QCOMPARE(acquire_elsewhere(name), SingleInstanceGuard::Outcome::AnotherInstance);
        // The second round shows that the first guard goes on listening after it has been woken
        // once.
        QCOMPARE(acquire_elsewhere(name), SingleInstanceGuard::Outcome::AnotherInstance);
        // Two starts must give two signals. The check retries because a later guard can return
        // before the first has handled its message.
        QTRY_COMPARE(woken.size(), 2);
    }

    // Only the owner may connect.
    void the_socket_is_for_its_user_only() {
        QTemporaryDir dir;
        const QString name = QDir(dir.path()).filePath("guard.sock");
        SingleInstanceGuard first(name);
        QCOMPARE(first.acquire(), SingleInstanceGuard::Outcome::Listening);
        const QFile::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(!(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                 QFile::WriteGroup)));
    }

    void a_stranger_wakes_nothing() {
        QTemporaryDir dir;
        const QString name = QDir(dir.path()).filePath("guard.sock");
        SingleInstanceGuard first(name);
        QCOMPARE(first.acquire(), SingleInstanceGuard::Outcome::Listening);
        QSignalSpy woken(&first, &SingleInstanceGuard::another_instance_launched);
        QLocalSocket stranger;
        stranger.connectToServer(name);
        QVERIFY(stranger.waitForConnected(2000));
        stranger.write("GET / HTTP/1.0\r\n");
        stranger.flush();
        // Retrying runs the event loop, so the first guard can read the line and drop the
        // connection. Only after that does a count of zero wakes mean anything.
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(woken.size(), 0);
    }

    void something_else_on_the_name_does_not_stop_a_start() {
        QTemporaryDir dir;
        const QString name = QDir(dir.path()).filePath("guard.sock");
        QLocalServer other;
        QVERIFY(other.listen(name));
        // Runs on the test thread, from the event processing in `acquire_elsewhere`, and answers
        // each connection with bytes that are not the handshake.
        connect(&other, &QLocalServer::newConnection, this, [&other] {
            while (QLocalSocket* socket = other.nextPendingConnection()) {
                socket->write("hello\n");
                socket->flush();
            }
        });
        QCOMPARE(acquire_elsewhere(name), SingleInstanceGuard::Outcome::Unavailable);
    }

    // A socket file left by a process that crashed is taken over.
    void a_stale_socket_is_replaced() {
        QTemporaryDir dir;
        const QString name = QDir(dir.path()).filePath("guard.sock");
        {
            // Bound and closed: the file stays and nobody listens on it.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Zeroed because the `memcpy` below leaves out the path's terminator.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(name);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            ::close(fd);
            // Without the leftover file the guard would simply start in an empty folder and the
            // test would prove nothing.
            QVERIFY(QFile::exists(name));
        }
        SingleInstanceGuard first(name);
        QCOMPARE(first.acquire(500), SingleInstanceGuard::Outcome::Listening);
    }

    void default_name_is_in_the_runtime_folder() {
        QTemporaryDir dir;
        QFile::setPermissions(dir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Stays set for the rest of the process; the other tests pass explicit socket paths and
        // don't depend on it.
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        QCOMPARE(SingleInstanceGuard::default_server_name(),
                 QDir(dir.path()).filePath("larkwell-desktop.sock"));
    }
};

// Supplies the `QCoreApplication` that event processing needs, without requiring a display.
QTEST_GUILESS_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
