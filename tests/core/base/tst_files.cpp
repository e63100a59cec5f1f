// Whether two paths name one file, and which files the log writes: what keeps the program's
// writers off the data file.

#include "lw/core/base/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace lw;

// Runs the path and writing helpers against a small folder of real files and links. Qt Test calls
// `init()` and `cleanup()` around each data row, so every row gets a folder of its own. The
// `_data` functions run before `init()`, when `_dir` is still null; this is why their rows write
// "@" and the tests put the real path in. The tests share names with the functions they check, so
// those calls need the `lw::` prefix.
class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // In the folder: data.txt, other.txt, folder/, "link.txt" -> data.txt, "hard.txt" (a hard
        // link to data.txt), "dirlink" -> folder, "datadir" -> the folder itself.
        for (const char* name : {"data.txt", "other.txt"}) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(_dir->path()).mkdir("folder"));
        QVERIFY(QFile::link(path("data.txt"), path("link.txt")));
        // Qt has no call for hard links, so the POSIX one is used, with paths in the file system's
        // encoding. It returns 0 on success.
        QCOMPARE(::link(QFile::encodeName(path("data.txt")).constData(),
                        QFile::encodeName(path("hard.txt")).constData()),
                 0);
        QVERIFY(QFile::link(path("folder"), path("dirlink")));
        // This link inside "folder" leads back up to the temporary folder, so
        // "@/folder/up/data.txt" ends at "@/data.txt".
        QVERIFY(QFile::link(_dir->path(), path("folder/up")));
    }
    // Destroying the QTemporaryDir removes the folder with its contents.
    void cleanup() { _dir.reset(); }

    void same_file_data() {
        QTest::addColumn<QString>("a"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one path") << "@/data.txt"
                                  << "@/data.txt" << true;
        QTest::newRow("another file") << "@/data.txt"
                                      << "@/other.txt" << false;
        QTest::newRow("a symbolic link") << "@/link.txt"
                                         << "@/data.txt" << true;
        // A hard link has no target path to resolve: the two names differ and only the file behind
        // them is the same.
        QTest::newRow("a hard link") << "@/hard.txt"
                                     << "@/data.txt" << true;
        QTest::newRow("through ..") << "@/folder/../data.txt"
                                    << "@/data.txt" << true;
        QTest::newRow("through a linked folder") << "@/folder/up/data.txt"
                                                 << "@/data.txt" << true;
        QTest::newRow("relative to the working folder") << "data.txt"
                                                        << "@/data.txt" << true;
        // With no file to examine, the answer has to come from the folder and the name: "dirlink"
        // leads to "folder", so both paths mean "folder/new.txt".
        QTest::newRow("neither exists, through a linked folder") << "@/dirlink/new.txt"
                                                                 << "@/folder/new.txt" << true;
        QTest::newRow("neither exists, through ..") << "@/folder/../new.txt"
                                                    << "@/new.txt" << true;
        QTest::newRow("neither exists, other names") << "@/new.txt"
                                                     << "@/newer.txt" << false;
        // The last part of both paths is "data.txt", but only the first file exists; an equal name
        // in another folder is not enough.
        QTest::newRow("one exists") << "@/data.txt"
                                    << "@/folder/data.txt" << false;
        QTest::newRow("an empty path") << ""
                                       << "@/data.txt" << false;
        // An empty path names no file, so even two equal ones are not the same file.
        QTest::newRow("two empty paths") << ""
                                         << "" << false;
    }
    void same_file() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        a.replace(u'@', _dir->path());
        b.replace(u'@', _dir->path());
        const QString working = QDir::currentPath();
        // The row with the relative path "data.txt" only has a meaning when the temporary folder
        // is the working folder.
        QVERIFY(QDir::setCurrent(_dir->path()));
        const bool forth = lw::same_file(a, b);
        // Asked in both directions, since the answer must not depend on the order of the
        // arguments.
        const bool back = lw::same_file(b, a);
        // Restored before the comparisons: a failing QCOMPARE leaves the function, and the process
        // would stay in a folder that `cleanup()` removes.
        QDir::setCurrent(working);
        QCOMPARE(forth, same);
        QCOMPARE(back, same);
    }

    // The log setting names the log file, or a folder for "larkwell.log" inside it; rotation
    // replaces the older file beside it.
    void log_writes_to_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("writes");
        QTest::newRow("the log file") << "@/data.txt"
                                      << "@/data.txt" << true;
        QTest::newRow("the log file by a link") << "@/link.txt"
                                                << "@/data.txt" << true;
        // The rotated file is the log's name with ".1" added, so the setting "@/data" also covers
        // "@/data.1".
        QTest::newRow("the rotated file") << "@/data"
                                          << "@/data.1" << true;
        QTest::newRow("larkwell.log in a folder") << "@/folder"
                                                  << "@/folder/larkwell.log" << true;
        // "@/folder" exists as a folder, so the log goes to a file inside it and the folder's own
        // path is not written.
        QTest::newRow("the folder itself") << "@/folder"
                                           << "@/folder" << false;
        QTest::newRow("another file") << "@/other.txt"
                                      << "@/data.txt" << false;
        QTest::newRow("no data file") << "@/other.txt"
                                      << "" << false;
    }
    void log_writes_to() {
        QFETCH(QString, setting);
        QFETCH(QString, file);
        QFETCH(bool, writes);
        QCOMPARE(lw::log_writes_to(setting.replace(u'@', _dir->path()),
                                   file.replace(u'@', _dir->path())),
                 writes);
    }

    // A device that takes a part of a write gets the rest in the following writes, in order;
    // one that refuses a write ends the writing with its cause.
    void write_all_writes_on_after_a_short_write_data() {
        QTest::addColumn<qint64>("per_write"); // what the device takes of each write
        QTest::addColumn<qint64>("limit");     // what it takes in all before it fails; -1: all
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("all at once")
            << qint64(100) << qint64(-1) << true << QByteArray("0123456789abcdefghij");
        // The twenty bytes take seven writes: six of three bytes and a last one of two.
        QTest::newRow("three bytes a write")
            << qint64(3) << qint64(-1) << true << QByteArray("0123456789abcdefghij");
        QTest::newRow("a byte a write")
            << qint64(1) << qint64(-1) << true << QByteArray("0123456789abcdefghij");
        // The device takes 3, 3 and then 1 byte, as only 7 - 6 = 1 is left; the fourth write finds
        // no room and fails. The seven bytes already taken stay stored.
        QTest::newRow("full after seven bytes")
            << qint64(3) << qint64(7) << false << QByteArray("0123456");
    }
    void write_all_writes_on_after_a_short_write() {
        QFETCH(qint64, per_write);
        QFETCH(qint64, limit);
        QFETCH(bool, written);
        QFETCH(QByteArray, stored);
        ShortWriteDevice device(per_write, limit);
        QCOMPARE(lw::write_all(device, QByteArrayView("0123456789abcdefghij")), written);
        QCOMPARE(device.stored, stored);
        if (!written)
            QCOMPARE(device.errorString(), QStringLiteral("No space left on device"));
    }

private:
    /// Takes at most `per_write` bytes of each write, and `limit` bytes in all; the write after
    /// that fails as a full disk does.
    class ShortWriteDevice : public QIODevice {
    public:
        // The device opens itself, because QIODevice refuses to write to a device that is not
        // open.
        ShortWriteDevice(qint64 per_write, qint64 limit) : _per_write(per_write), _limit(limit) {
            QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        }
        QByteArray stored;

    protected:
        // Pure virtual in QIODevice, so it must be defined; the device is write-only and has
        // nothing to read.
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 size) override {
            // The smallest of three numbers wins: the bytes offered, the share of one write and,
            // with a limit, what is left of it. A limit of -1 skips the last.
            qint64 room = std::min(size, _per_write);
            if (_limit >= 0)
                room = std::min(room, _limit - qint64(stored.size()));
            if (room <= 0) {
                // Set before returning, as the test reads this text back through `errorString()`
                // to see that the cause survives.
                setErrorString(QStringLiteral("No space left on device"));
                return -1;
            }
            stored.append(data, room);
            return room;
        }

    private:
        qint64 _per_write;
        qint64 _limit;
    };

    // Gives a path inside the current row's folder, so it may be used only between `init()` and
    // `cleanup()`.
    QString path(const char* name) const { return _dir->filePath(QString::fromUtf8(name)); }

    std::unique_ptr<QTemporaryDir> _dir;
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
