#include "lw/core/file_log/data_file.h"

#include "lw/core/base/files.h"
#include "lw/core/base/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.data_file"));
    return logger;
}

constexpr qsizetype kChunk = 1 << 20;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString errno_text() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

/// Forces what was written to the file onto the disk; an IoError when the system cannot.
void sync_file(QFileDevice& file) {
    if (!file.flush())
        throw IoError(QStringLiteral("Could not write the file %1: %2")
                          .arg(native(file.fileName()), file.errorString()));
#ifdef Q_OS_WIN
    const int rc = _commit(file.handle());
#else
    const int rc = ::fsync(file.handle());
#endif
    if (rc != 0)
        throw IoError(QStringLiteral("Could not save the file %1 to disk: %2")
                          .arg(native(file.fileName()), errno_text()));
}

/// Writes all of `bytes`, or throws an IoError with the system's cause.
void write_data(QIODevice& device, const QByteArray& bytes, const QString& path) {
    if (!write_all(device, bytes))
        throw IoError(QStringLiteral("Could not write to the data file %1: %2")
                          .arg(native(path), device.errorString()));
}

} // namespace

QString escape_bytes(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c >= 0x20 && c < 0x7F)
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QChar(u'0'));
    }
    return out;
}

// --- DataFileReader ---

DataFileReader::DataFileReader(const QString& path)
    : DataFileReader(*DataFileOps::standard(), path) {}

DataFileReader::DataFileReader(DataFileOps& ops, const QString& path) : _path(path) {
    auto file = ops.open_read(path);
    // A small file gets a small buffer: a chunk of 1 MiB for a file of a few lines would cost
    // more than reading it.
    _chunk = std::clamp<qsizetype>(file->size() + 1, 4096, kChunk);
    _file = std::move(file);
}

DataFileReader::~DataFileReader() = default;

bool DataFileReader::_fill() {
    if (_eof)
        return false;
    // The unread rest moves to the front of the one buffer, which grows only for a line longer
    // than a chunk: a new buffer for every chunk would cost a page fault for every page read.
    const qsizetype rest = _size - _pos;
    if (_pos > 0 && rest > 0)
        std::memmove(_buffer.data(), _buffer.data() + _pos, size_t(rest));
    _buffer_offset += _pos;
    _size = rest;
    _pos = 0;
    _next_cr = -1;
    if (_buffer.size() < _size + _chunk)
        _buffer.resize(_size + _chunk);
    const qint64 got = _file->read(_buffer.data() + _size, _chunk);
    if (got < 0)
        throw IoError(QStringLiteral("Could not read the data file %1: %2")
                          .arg(native(_path), _file->errorString()));
    _size += got;
    if (got == 0)
        _eof = true;
    return got > 0;
}

void DataFileReader::decode(QByteArrayView bytes, bool line_break, DataFileLine& line) {
    const qsizetype length = bytes.size();
    line.text.resize(length + 1);
    char16_t* const begin = reinterpret_cast<char16_t*>(line.text.data());
    char16_t* out = text::decode_utf8(bytes.data(), length, begin);
    line.valid_utf8 = out != nullptr;
    if (!line.valid_utf8) {
        line.text = escape_bytes(bytes);
        if (line_break)
            line.text += u'\n';
        return;
    }
    if (line_break)
        *out++ = u'\n';
    line.text.truncate(out - begin);
}

bool DataFileReader::next(DataFileLine& line) {
    DataFileBytes bytes;
    if (!next_bytes(bytes))
        return false;
    line.number = bytes.number;
    line.offset = bytes.offset;
    decode(bytes.bytes, bytes.line_break, line);
    return true;
}

bool DataFileReader::next_bytes(DataFileBytes& line) {
    for (;;) {
        const char* data = _buffer.data();
        const qsizetype size = _size;
        // A line ends at LF, CR LF or a lone CR: find the LF, then any CR before it.
        const char* from = data + _pos;
        const char* lf =
            _pos < size ? static_cast<const char*>(std::memchr(from, '\n', size_t(size - _pos)))
                        : nullptr;
        if (_next_cr < _pos) {
            const void* cr = _pos < size ? std::memchr(from, '\r', size_t(size - _pos)) : nullptr;
            _next_cr = cr ? static_cast<const char*>(cr) - data : size;
        }
        const qsizetype i = std::min(lf ? lf - data : size, _next_cr);
        if (i < size) {
            // A CR at the end of the buffer may be the first half of a CR LF.
            if (data[i] == '\r' && i + 1 == size && !_eof) {
                _fill();
                continue;
            }
            qsizetype end = i + 1;
            if (data[i] == '\r' && end < size && data[end] == '\n')
                ++end;
            line.number = ++_number;
            line.offset = _buffer_offset + _pos;
            line.bytes = QByteArrayView(from, i - _pos);
            line.line_break = true;
            _pos = end;
            _ends_with_break = true;
            return true;
        }
        if (!_eof) {
            _fill();
            continue;
        }
        if (_pos < size) {
            line.number = ++_number;
            line.offset = _buffer_offset + _pos;
            line.bytes = QByteArrayView(from, size - _pos);
            line.line_break = false;
            _pos = size;
            _ends_with_break = false;
            return true;
        }
        return false;
    }
}

// --- DataFileOps ---

DataFileOps::~DataFileOps() = default;

std::unique_ptr<QIODevice> DataFileOps::open_read(const QString& path) {
    // Opening a pipe waits for a writer, which may never come.
    if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir())
        throw IoError(QStringLiteral("Could not open the data file %1 for reading: it is not a "
                                     "regular file")
                          .arg(native(path)));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Could not open the data file %1 for reading: %2")
                          .arg(native(path), file->errorString()));
    return file;
}

std::unique_ptr<QIODevice> DataFileOps::open_append(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kOwnerOnly))
        throw IoError(QStringLiteral("Could not open the data file %1 for appending: %2")
                          .arg(native(path), file->errorString()));
    return file;
}

std::unique_ptr<QIODevice> DataFileOps::create_new(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, kOwnerOnly))
        throw IoError(QStringLiteral("Could not create the file %1: %2")
                          .arg(native(path), file->errorString()));
    return file;
}

void DataFileOps::sync(QIODevice& device) {
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        sync_file(*file);
}

bool DataFileOps::hard_link(const QString& path, const QString& link_path, QString& error) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    Q_UNUSED(link_path);
    error = QStringLiteral("hard links are not used on this platform");
    return false;
#else
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(link_path).constData()) == 0)
        return true;
    error = errno_text();
    return false;
#endif
}

bool DataFileOps::copy(const QString& path, const QString& copy_path, QString& error) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return false;
    }
    try {
        const auto target = create_new(copy_path);
        for (;;) {
            const QByteArray chunk = source.read(kChunk);
            if (chunk.isEmpty())
                break;
            write_data(*target, chunk, copy_path);
        }
        sync(*target);
        target->close();
    } catch (const Error& e) {
        QFile::remove(copy_path);
        error = e.message();
        return false;
    }
    return true;
}

bool DataFileOps::rename_over(const QString& from, const QString& to, QString& error) {
#ifdef Q_OS_WIN
    QFile::remove(to);
    QFile file(from);
    if (file.rename(to))
        return true;
    error = file.errorString();
    return false;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    error = errno_text();
    return false;
#endif
}

bool DataFileOps::remove(const QString& path) {
    return QFile::remove(path);
}

void DataFileOps::truncate(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw IoError(QStringLiteral("Could not open the file %1 to shorten it: %2")
                          .arg(native(path), file.errorString()));
    if (!file.resize(size))
        throw IoError(QStringLiteral("Could not shorten the file %1: %2")
                          .arg(native(path), file.errorString()));
    sync_file(file);
}

void DataFileOps::sync_directory(const QString& path) {
#ifndef Q_OS_WIN
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        throw IoError(QStringLiteral("Could not open the folder %1 to save its changes to disk: %2")
                          .arg(native(folder), errno_text()));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; their folders need no sync.
    if (rc != 0 && error != EINVAL && error != ENOTSUP) {
        errno = error;
        throw IoError(QStringLiteral("Could not save the changes of the folder %1 to disk: %2")
                          .arg(native(folder), errno_text()));
    }
#else
    Q_UNUSED(path);
#endif
}

std::shared_ptr<DataFileOps> DataFileOps::standard() {
    static const auto ops = std::make_shared<DataFileOps>();
    return ops;
}

QByteArray data_file_line_break() {
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

namespace {

/// Whether the file exists, is not empty and its last byte ends no line.
bool ends_in_torn_line(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0 || !file.seek(size - 1))
        return false;
    char last = '\n';
    if (file.read(&last, 1) != 1)
        return false;
    return last != '\n' && last != '\r';
}

QByteArray lines_bytes(const QStringList& lines) {
    const QByteArray line_break = data_file_line_break();
    // Room for lines of ASCII, most of a data file: ten years of it is some 10 MB.
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + line_break.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += line_break;
    }
    return bytes;
}

/// Writes the bytes to a new file beside `path`, named `path` + `infix` + `stamp_ms` (the next
/// free number when that one is taken), readable by its owner only, and syncs it; its
/// directory entry is not synced. `name` receives its name, also the name last tried when a
/// step fails (nothing of that file is left then).
void write_beside(DataFileOps& ops, const QString& path, const QString& infix, qint64 stamp_ms,
                  const QByteArray& bytes, QString& name) {
    std::unique_ptr<QIODevice> device;
    for (int attempt = 0; !device; ++attempt) {
        name = path + infix + QString::number(stamp_ms + attempt);
        if (QFileInfo::exists(name)) {
            if (attempt > 1000)
                throw IoError(
                    QStringLiteral("Could not find a free name beside %1").arg(native(path)));
            continue;
        }
        device = ops.create_new(name);
    }
    try {
        if (!bytes.isEmpty())
            write_data(*device, bytes, name);
        ops.sync(*device);
        device->close();
    } catch (...) {
        device.reset();
        ops.remove(name);
        throw;
    }
}

} // namespace

void append_lines(DataFileOps& ops, const QString& path, const QStringList& lines, bool sync) {
    const QByteArray line_break = data_file_line_break();
    QByteArray bytes;
    if (!lines.isEmpty() && ends_in_torn_line(path)) {
        log().warning(QStringLiteral("The data file %1 ends in an incomplete line; the next "
                                     "line starts after it")
                          .arg(native(path)));
        bytes += line_break;
    }
    bytes += lines_bytes(lines);
    const bool created = !QFileInfo::exists(path);
    const auto device = ops.open_append(path);
    if (!bytes.isEmpty()) {
        write_data(*device, bytes, path);
        if (sync)
            ops.sync(*device);
    }
    device->close();
    // A new file's lines are on disk only once its name is.
    if (created)
        ops.sync_directory(path);
}

void sync_file(DataFileOps& ops, const QString& path) {
    // A sync reaches the file's data whichever descriptor asks for it.
    const auto device = ops.open_append(path);
    ops.sync(*device);
    device->close();
}

void create_with_lines(DataFileOps& ops, const QString& path, const QStringList& lines,
                       qint64 stamp_ms) {
    QString temp;
    try {
        write_beside(ops, path, QStringLiteral("-new-"), stamp_ms, lines_bytes(lines), temp);
    } catch (const IoError& failure) {
        // The user knows the file by the name they gave, not by the one it is written under
        // first.
        QString message = failure.message();
        throw IoError(temp.isEmpty() ? message : message.replace(native(temp), native(path)));
    }
    QString error;
    // An empty file holds nothing to keep: it is replaced like a missing one.
    const QFileInfo existing(path);
    const bool taken = existing.exists() && !(existing.isFile() && existing.size() == 0);
    if (taken || !ops.rename_over(temp, path, error)) {
        ops.remove(temp);
        throw IoError(
            QStringLiteral("Could not create the data file %1: %2")
                .arg(native(path), error.isEmpty() ? QStringLiteral("it exists") : error));
    }
    ops.sync_directory(path);
}

std::optional<TornTail> read_torn_tail(const QString& path, qint64 offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Could not open the data file %1 for reading: %2")
                          .arg(native(path), file.errorString()));
    if (offset < 0 || file.size() < offset || !file.seek(offset))
        return std::nullopt;
    TornTail tail{offset, file.readAll()};
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Could not read the data file %1: %2")
                          .arg(native(path), file.errorString()));
    if (tail.bytes.contains('\n') || tail.bytes.contains('\r'))
        return std::nullopt;
    return tail;
}

std::optional<QString> move_torn_tail_aside(DataFileOps& ops, const QString& path,
                                            const TornTail& tail, qint64 stamp_ms) {
    const std::optional<TornTail> now = read_torn_tail(path, tail.offset);
    if (!now || now->bytes != tail.bytes || tail.bytes.isEmpty())
        return std::nullopt;

    // 1. The fragment, on disk under a name of its own, before it leaves the data file.
    QString side;
    write_beside(ops, path, QStringLiteral("-incomplete-"), stamp_ms, tail.bytes, side);
    try {
        ops.sync_directory(side);
    } catch (...) {
        ops.remove(side);
        throw;
    }
    // 2. Only then the data file loses it.
    ops.truncate(path, tail.offset);
    return side;
}

QString rewrite_with_backup(DataFileOps& ops, const QString& path, const QStringList& lines,
                            qint64 stamp_ms, QStringList& log_lines) {
    if (!QFileInfo(path).isFile())
        throw IoError(QStringLiteral("Could not back up the data file %1: it does not exist")
                          .arg(native(path)));

    // 1. The new content, complete and on disk, under a name of its own.
    QString temp;
    write_beside(ops, path, QStringLiteral("-new-"), stamp_ms, lines_bytes(lines), temp);

    // 2. The backup: the current file under a second name, never in place of another backup.
    QString backup;
    QString error;
    bool linked = false;
    for (qint64 stamp = stamp_ms; stamp < stamp_ms + 1000; ++stamp) {
        backup = path + QStringLiteral("-backup-") + QString::number(stamp);
        if (QFileInfo::exists(backup))
            continue;
        if (ops.hard_link(path, backup, error) || ops.copy(path, backup, error)) {
            linked = true;
            break;
        }
        if (QFileInfo::exists(backup))
            continue; // taken meanwhile
        break;
    }
    if (!linked) {
        ops.remove(temp);
        throw IoError(
            QStringLiteral("Could not back up the data file %1: %2").arg(native(path), error));
    }
    try {
        ops.sync_directory(backup);
    } catch (...) {
        ops.remove(backup);
        ops.remove(temp);
        throw;
    }
    log_lines.append(QStringLiteral("Created backup file ") + backup);

    // 3. The switch: one rename, so the path holds either the old or the new file.
    if (!ops.rename_over(temp, path, error)) {
        ops.remove(temp);
        throw IoError(QStringLiteral("Could not replace the data file %1: %2. It is unchanged.")
                          .arg(native(path), error));
    }
    ops.sync_directory(path);
    restrict_to_owner(backup);
    log_lines.append(QStringLiteral("Overwritten original file ") + path);
    return backup;
}

void restrict_to_owner(const QString& path) {
    QFile file(path);
    const QFileDevice::Permissions current = file.permissions();
    const QFileDevice::Permissions owner_only =
        current & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                   QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (current != owner_only && !file.setPermissions(owner_only))
        log().warning(QStringLiteral("Could not make %1 readable by its owner only: %2")
                          .arg(native(path), file.errorString()));
}

} // namespace lw
