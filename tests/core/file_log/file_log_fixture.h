#pragma once

// The file event log under test: a data file in a temporary folder, settings that name it, a
// fake clock, a fake file-system watcher, file operations that fail on request, and tiny
// helpers that write log lines.

#include "lw/core/base/clock.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/abstract_filesystem_watcher.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace lw::test {

/// 2024-03-01 09:00:00 UTC plus `seconds`.
inline Timestamp t0(double seconds = 0) {
    return Timestamp::from_utc(2024, 3, 1, 9) + TimeSpan::from_seconds_f(seconds);
}

/// One plain data-file line (no line break) of the local user, or of `user`.
inline QString line(qint64 seq, double seconds, const QString& name, const QStringList& params,
                    const QString& user = LOCAL_USER_IDENTITY) {
    return LineCodec::format_plain(CommandRecord{seq, t0(seconds), user, name, params});
}

/// The opening command of a log: the local user created by the System user.
inline QString opening(qint64 seq = 1, double seconds = -86400) {
    return line(seq, seconds, QStringLiteral("CreateUser"),
                {LOCAL_USER_IDENTITY, QStringLiteral("Me")}, QStringLiteral("admin@local.host"));
}

/// A CreateBacklog line of the local user, numbered `seq`, at `seq` * 10 seconds, named `name`
/// or the uid in capitals.
inline QString backlog_line(qint64 seq, const QString& uid, const QString& name = QString()) {
    return line(seq, 10.0 * double(seq), QStringLiteral("CreateBacklog"),
                {uid, name.isEmpty() ? uid.toUpper() : name});
}

/// The backlog names of the local user in order, or "no user".
inline QString backlog_names(const AbstractEventSource& source) {
    const auto tenant = source.get_data();
    if (!tenant->contains(LOCAL_USER_IDENTITY))
        return QStringLiteral("no user");
    return tenant->get_user(LOCAL_USER_IDENTITY)->names().join(u',');
}

/// The backlog uids of the local user (none when there is no such user).
inline QSet<QString> backlog_uids(const AbstractEventSource& source) {
    QSet<QString> out;
    const auto tenant = source.get_data();
    if (tenant->contains(LOCAL_USER_IDENTITY))
        for (const QString& uid : tenant->get_user(LOCAL_USER_IDENTITY)->keys())
            out.insert(uid);
    return out;
}

/// Writes through to another device; a subclass decides what a write does.
class WrappingDevice : public QIODevice {
public:
    explicit WrappingDevice(std::unique_ptr<QIODevice> inner) : _inner(std::move(inner)) {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QIODevice& inner() { return *_inner; }
    void close() override {
        _inner->close();
        QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> _inner;
};

/// Records the calls it gets and keeps the callbacks, which the test fires by hand.
class FakeWatcher : public AbstractFilesystemWatcher {
public:
    void watch(const QString& filename, Callback callback) override {
        calls << QStringLiteral("watch ") + filename;
        callbacks[filename].append(std::move(callback));
    }
    void unwatch(const QString& filename) override {
        calls << QStringLiteral("unwatch ") + filename;
        callbacks.remove(filename);
    }
    void unwatch_all() override {
        calls << QStringLiteral("unwatch_all");
        callbacks.clear();
    }
    /// Calls every callback of the path, as a change report does.
    void fire(const QString& filename) {
        const auto list = callbacks.value(filename);
        for (const auto& callback : list)
            callback(filename);
    }
    qsizetype count(const QString& filename) const { return callbacks.value(filename).size(); }

    QStringList calls;
    QHash<QString, QList<Callback>> callbacks;
};

/// A device that writes through to a file until `limit` bytes, then fails as `QFile` does on a
/// full disk: the write that reaches the limit takes what fits and answers with that count,
/// setting no error; only the next write fails, with the system's cause.
class FailingDevice : public WrappingDevice {
public:
    FailingDevice(std::unique_ptr<QIODevice> inner, qint64 limit)
        : WrappingDevice(std::move(inner)), _limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
        const qint64 room = _limit - _written;
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = std::min(room, size);
        inner().write(data, n);
        _written += n;
        return n;
    }

private:
    qint64 _limit;
    qint64 _written = 0;
};

/// A device that reads a file through until `limit` bytes, then fails as a disk read does.
class FailingReadDevice : public QIODevice {
public:
    FailingReadDevice(std::unique_ptr<QIODevice> inner, qint64 limit)
        : _inner(std::move(inner)), _limit(limit) {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return _inner->size(); }

protected:
    qint64 readData(char* data, qint64 size) override {
        const qint64 room = _limit - _read;
        if (room <= 0) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 got = _inner->read(data, std::min(room, size));
        if (got > 0)
            _read += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> _inner;
    qint64 _limit;
    qint64 _read = 0;
};

/// The standard file operations, each of which can be told to fail.
class FaultyOps : public DataFileOps {
public:
    bool fail_open = false;
    qint64 write_limit = -1; // bytes that a write may take before it fails; -1: no limit
    qint64 read_limit = -1;  // bytes that reading may give before it fails; -1: no limit
    bool fail_sync = false;
    bool fail_link = false;
    bool fail_copy = false;
    bool fail_rename = false;
    QStringList calls;

    std::unique_ptr<QIODevice> open_read(const QString& path) override {
        auto device = DataFileOps::open_read(path);
        if (read_limit < 0)
            return device;
        return std::make_unique<FailingReadDevice>(std::move(device), read_limit);
    }
    std::unique_ptr<QIODevice> open_append(const QString& path) override {
        calls << QStringLiteral("open_append");
        if (fail_open)
            throw IoError(QStringLiteral("Permission denied"));
        return limited(DataFileOps::open_append(path));
    }
    std::unique_ptr<QIODevice> create_new(const QString& path) override {
        calls << QStringLiteral("create_new");
        if (fail_open)
            throw IoError(QStringLiteral("Permission denied"));
        return limited(DataFileOps::create_new(path));
    }
    void sync(QIODevice& device) override {
        calls << QStringLiteral("sync");
        if (fail_sync)
            throw IoError(QStringLiteral("Input/output error"));
        DataFileOps::sync(device);
    }
    bool hard_link(const QString& path, const QString& link_path, QString& error) override {
        calls << QStringLiteral("hard_link");
        if (fail_link) {
            error = QStringLiteral("Operation not permitted");
            return false;
        }
        return DataFileOps::hard_link(path, link_path, error);
    }
    bool copy(const QString& path, const QString& copy_path, QString& error) override {
        calls << QStringLiteral("copy");
        if (fail_copy) {
            error = QStringLiteral("No space left on device");
            return false;
        }
        return DataFileOps::copy(path, copy_path, error);
    }
    bool rename_over(const QString& from, const QString& to, QString& error) override {
        calls << QStringLiteral("rename");
        if (fail_rename) {
            error = QStringLiteral("Device or resource busy");
            return false;
        }
        return DataFileOps::rename_over(from, to, error);
    }

private:
    std::unique_ptr<QIODevice> limited(std::unique_ptr<QIODevice> device) {
        if (write_limit < 0)
            return device;
        return std::make_unique<FailingDevice>(std::move(device), write_limit);
    }
};

/// A data file in a fresh temporary folder, settings of the "local" type that name it, and a
/// fake clock in UTC.
class FileLogFixture {
public:
    explicit FileLogFixture(Timestamp now = t0(3600)) : clock(now), use_clock(clock) {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        path = dir.filePath(QStringLiteral("larkwell-data.txt"));
        settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        cryptograph = std::make_shared<NoCryptograph>(*settings);
    }

    /// Sets the two replay rules ("True" or "False").
    void rules(const QString& ignore_errors, const QString& ignore_invalid_sequence) {
        settings->set(Params{{S::SOURCE_IGNORE_ERRORS, ignore_errors},
                             {S::SOURCE_IGNORE_INVALID_SEQUENCE, ignore_invalid_sequence}});
    }

    /// Writes the bytes as the whole data file.
    void write(const QByteArray& bytes) const {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the data file");
    }
    /// Writes the lines, each followed by LF.
    void write_lines(const QStringList& lines) const {
        QByteArray bytes;
        for (const QString& l : lines)
            bytes += l.toUtf8() + '\n';
        write(bytes);
    }
    QByteArray read() const { return read(path); }
    static QByteArray read(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the file");
        return f.readAll();
    }
    /// The lines of the data file without their line breaks.
    QStringList read_lines() const {
        QStringList out = QString::fromUtf8(read()).split(u'\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

    std::shared_ptr<FileEventSource> source(std::shared_ptr<AbstractFilesystemWatcher> w = nullptr,
                                            std::shared_ptr<DataFileOps> ops = nullptr) {
        return make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings), w,
                                             std::nullopt, ops);
    }
    /// A started source on the current file.
    std::shared_ptr<FileEventSource> started(std::shared_ptr<AbstractFilesystemWatcher> w = nullptr,
                                             std::shared_ptr<DataFileOps> ops = nullptr) {
        auto s = source(std::move(w), std::move(ops));
        s->start();
        return s;
    }

    QTemporaryDir dir;
    QString path;
    FakeClock clock;
    ClockOverride use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<AbstractCryptograph> cryptograph;
};

} // namespace lw::test
