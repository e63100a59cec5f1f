#pragma once

// A power loss for the data file's writers, as a disk would have it: the file operations work
// on the real folder, while a model of the disk remembers what each of them made durable. The
// power fails at a chosen operation; every later operation fails too, and `restore_disk()`
// then lays the folder out as the disk would hold it after a restart:
// - a file keeps what was synced, and of the bytes written after its last sync a prefix of
//   random length (a line torn anywhere, down to the byte);
// - the folder's entries (new names, links, renames, removals) are those of its last sync, or,
//   as a journal would have committed them, those after some later operation, in order.
//
// Linux only (it tells files apart by inode).

#include "lw/core/file_log/data_file.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace lw::test {

/// Thrown by every file operation from the moment the power fails. Not an `Error`, so that no
/// "ignore errors" rule of the program takes it for a bad line.
class PowerLoss : public std::runtime_error {
public:
    PowerLoss() : std::runtime_error("the power failed") {}
};

class PowerLossOps : public DataFileOps {
public:
    /// Watches the folder `dir`: the files it holds now count as wholly on disk.
    PowerLossOps(const QString& dir, quint32 seed) : _dir(dir), _random(seed) {
        if (!_graveyard.isValid())
            throw std::runtime_error("no temporary folder");
        for (const QFileInfo& info : files()) {
            Inode& inode = _inodes[inode_of(info.filePath())];
            inode.durable = read_file(info.filePath());
        }
        _history = {listing()};
    }

    /// The power fails at the `step`-th file operation from now on (1: the next); 0: never.
    void fail_at(qint64 step) { _fail_at = step > 0 ? _steps + step : 0; }
    bool lost() const { return _lost; }
    /// The operations made so far.
    qint64 steps() const { return _steps; }
    /// The whole content of the file that the last `rename_over` moved into place, as written
    /// (also after `restore_disk`, to compare with what the disk kept).
    const std::optional<QByteArray>& renamed_content() const { return _renamed; }

    /// After the loss: the folder as the disk holds it. The model then starts anew from it.
    void restore_disk() {
        const QHash<QString, ino_t> entries =
            _history.at(qsizetype(_random.bounded(quint32(_history.size()))));
        QHash<ino_t, QByteArray> contents;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (contents.contains(it.value()))
                continue;
            const Inode& inode = _inodes.value(it.value());
            const auto kept = qsizetype(_random.bounded(quint32(inode.pending.size() + 1)));
            contents.insert(it.value(), inode.durable + inode.pending.left(kept));
        }
        for (const QFileInfo& info : files())
            QFile::remove(info.filePath());
        _inodes.clear();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QString path = _dir.filePath(it.key());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                file.write(contents.value(it.value())) != contents.value(it.value()).size())
                throw std::runtime_error("cannot lay out the disk");
            file.close();
            _inodes[inode_of(path)].durable = contents.value(it.value());
        }
        _history = {listing()};
        _lost = false;
        _fail_at = 0;
    }

    std::unique_ptr<QIODevice> open_append(const QString& path) override {
        step();
        const bool created = !QFileInfo::exists(path);
        auto device = DataFileOps::open_append(path);
        return tracked(std::move(device), path, created);
    }
    std::unique_ptr<QIODevice> create_new(const QString& path) override {
        step();
        return tracked(DataFileOps::create_new(path), path, true);
    }
    void sync(QIODevice& device) override {
        step();
        auto* tracked_device = dynamic_cast<TrackedDevice*>(&device);
        if (!tracked_device)
            throw std::logic_error("a device that this model did not open");
        DataFileOps::sync(tracked_device->inner());
        Inode& inode = _inodes[tracked_device->inode()];
        inode.durable += inode.pending;
        inode.pending.clear();
    }
    bool hard_link(const QString& path, const QString& link_path, QString& error) override {
        step();
        const bool done = DataFileOps::hard_link(path, link_path, error);
        if (done)
            entries_changed();
        return done;
    }
    bool copy(const QString& path, const QString& copy_path, QString& error) override {
        step();
        return DataFileOps::copy(path, copy_path, error); // through create_new and sync
    }
    bool rename_over(const QString& from, const QString& to, QString& error) override {
        step();
        keep_inode_of(to);
        const Inode& moved = _inodes.value(inode_of(from));
        const QByteArray content = moved.durable + moved.pending;
        const bool done = DataFileOps::rename_over(from, to, error);
        if (done) {
            _renamed = content;
            entries_changed();
        }
        return done;
    }
    bool remove(const QString& path) override {
        step();
        keep_inode_of(path);
        const bool done = DataFileOps::remove(path);
        if (done)
            entries_changed();
        return done;
    }
    void truncate(const QString& path, qint64 size) override {
        step();
        DataFileOps::truncate(path, size); // synced
        Inode& inode = _inodes[inode_of(path)];
        inode.durable = read_file(path);
        inode.pending.clear();
    }
    void sync_directory(const QString& path) override {
        step();
        DataFileOps::sync_directory(path);
        _history = {listing()};
    }

private:
    struct Inode {
        QByteArray durable; ///< what a restart finds for sure
        QByteArray pending; ///< written since the last sync: a prefix of it may survive
    };

    /// Writes through to a real file and tells the model what it wrote.
    class TrackedDevice : public WrappingDevice {
    public:
        TrackedDevice(std::unique_ptr<QIODevice> inner, PowerLossOps& ops, ino_t inode)
            : WrappingDevice(std::move(inner)), _ops(ops), _inode(inode) {}
        ino_t inode() const { return _inode; }

    protected:
        qint64 writeData(const char* data, qint64 size) override {
            if (_ops._lost) {
                setErrorString(QStringLiteral("the power failed"));
                return -1;
            }
            const qint64 written = inner().write(data, size);
            if (written > 0)
                _ops._inodes[_inode].pending.append(data, written);
            return written;
        }

    private:
        PowerLossOps& _ops;
        ino_t _inode;
    };

    void step() {
        if (_lost)
            throw PowerLoss();
        ++_steps;
        if (_fail_at > 0 && _steps >= _fail_at) {
            _lost = true;
            throw PowerLoss();
        }
    }

    std::unique_ptr<QIODevice> tracked(std::unique_ptr<QIODevice> device, const QString& path,
                                       bool created) {
        const ino_t inode = inode_of(path);
        if (created) {
            _inodes[inode] = Inode{};
            entries_changed();
        } else if (!_inodes.contains(inode)) {
            _inodes[inode].durable = read_file(path);
        }
        return std::make_unique<TrackedDevice>(std::move(device), *this, inode);
    }

    /// A file that loses its last name here must keep its inode, which an older state of the
    /// folder may still name: a second name outside the folder keeps it from being reused.
    void keep_inode_of(const QString& path) {
        if (!QFileInfo::exists(path))
            return;
        const QString keeper = _graveyard.filePath(QString::number(++_kept));
        QString ignored;
        DataFileOps::hard_link(path, keeper, ignored);
    }

    void entries_changed() { _history.append(listing()); }

    QFileInfoList files() const {
        return QDir(_dir.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QHash<QString, ino_t> listing() const {
        QHash<QString, ino_t> out;
        for (const QFileInfo& info : files())
            out.insert(info.fileName(), inode_of(info.filePath()));
        return out;
    }
    static ino_t inode_of(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            throw std::runtime_error("cannot stat a file of the model");
        return st.st_ino;
    }
    static QByteArray read_file(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read a file of the model");
        return file.readAll();
    }

    QDir _dir;
    QRandomGenerator _random;
    QTemporaryDir _graveyard;
    qint64 _kept = 0;
    QHash<ino_t, Inode> _inodes;
    /// The folder's entries after its last sync, then after each later change of entries.
    QList<QHash<QString, ino_t>> _history;
    qint64 _steps = 0;
    qint64 _fail_at = 0;
    bool _lost = false;
    std::optional<QByteArray> _renamed;
};

} // namespace lw::test
