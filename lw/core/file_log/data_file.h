#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lw {

/// The data file named a folder.
class IsADirectoryError : public IoError {
public:
    static constexpr ClassName<IsADirectoryError> CLASS_NAME{u"IsADirectoryError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using IoError::IoError;
};

/// A data-file line whose bytes are not UTF-8. Only that line is lost to the reader; the
/// bytes themselves stay in the file (and in the backup of any rewrite).
class InvalidUtf8LineError : public ValueError {
public:
    static constexpr ClassName<InvalidUtf8LineError> CLASS_NAME{u"InvalidUtf8LineError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// The rule by which a line is UTF-8 or not.
using text::is_valid_utf8;

/// A readable form of bytes that are not UTF-8: printable ASCII as it is (the backslash
/// doubled), every other byte as \xNN.
QString escape_bytes(QByteArrayView bytes);

/// One line of a data file as read.
struct DataFileLine {
    /// The line decoded, its line end (LF, CR LF or CR) given as one "\n"; a last line without
    /// a line end has none. For a line that is not UTF-8: its bytes escaped, and its end.
    QString text;
    bool valid_utf8 = true;
    /// 1 for the first line of the file.
    qint64 number = 0;
    /// Where the line starts in the file, in bytes.
    qint64 offset = 0;
};

/// One line of a data file before it is decoded.
struct DataFileBytes {
    /// The line's bytes without its line end; valid until the reader reads on.
    QByteArrayView bytes;
    /// Whether a line end followed (a last line without one has none).
    bool line_break = true;
    qint64 number = 0;
    qint64 offset = 0;
};

/// Reads a data file line by line without holding it whole: LF, CR LF and CR all end a line.
/// A line that is not UTF-8 comes back marked, so that the caller treats it as one bad line.
class DataFileOps;

class DataFileReader {
public:
    /// Opens the file for reading only; an IoError when it cannot be opened.
    explicit DataFileReader(const QString& path);
    /// The same, through `ops` (`DataFileOps::open_read`).
    DataFileReader(DataFileOps& ops, const QString& path);
    ~DataFileReader();
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    /// The next line, or false at the end of the file. An IoError when reading fails.
    bool next(DataFileLine& line);
    /// The next line's bytes, not decoded yet, or false at the end of the file; `decode` makes
    /// of them what `next` gives (on another thread, when the bytes are copied first).
    bool next_bytes(DataFileBytes& line);
    /// The line that `next` gives for these bytes, into the line's own block when it is not
    /// shared and large enough (a caller that passes the same line object decodes every line
    /// into one block).
    static void decode(QByteArrayView bytes, bool line_break, DataFileLine& line);
    /// After the end: whether the file was empty or its last byte ended a line.
    bool ends_with_line_break() const { return _ends_with_break; }
    /// Where the next line starts in the file, in bytes (after the end: the bytes read).
    qint64 position() const { return _buffer_offset + _pos; }

private:
    bool _fill();

    std::unique_ptr<QIODevice> _file;
    QString _path;
    /// Not zeroed when it grows: the bytes it gets are read over, and zeroing a chunk costs the
    /// page faults of all of it, even for a file of a few lines.
    QByteArray _buffer;
    qsizetype _chunk = 0; ///< bytes read at a time
    qsizetype _size = 0;  ///< bytes of `_buffer` read from the file
    qsizetype _pos = 0;
    /// The first CR at or after `_pos`, `_size` when there is none, -1 when not looked for
    /// since the last read: a data file rarely holds one, so it is looked for once per read.
    qsizetype _next_cr = -1;
    qint64 _buffer_offset = 0; ///< where `_buffer` starts in the file
    bool _eof = false;
    bool _ends_with_break = true;
    qint64 _number = 0;
};

/// The file operations behind the data file's writers: a seam, so that tests can make any step
/// fail. The standard implementation works on the local file system and syncs to disk.
class DataFileOps {
public:
    virtual ~DataFileOps();

    /// Opens `path` for reading only; an IoError when it cannot be opened.
    virtual std::unique_ptr<QIODevice> open_read(const QString& path);

    /// Opens `path` for appending, unbuffered, creating it readable by its owner only.
    virtual std::unique_ptr<QIODevice> open_append(const QString& path);
    /// Creates `path`, which must not exist yet, for writing, readable by its owner only.
    virtual std::unique_ptr<QIODevice> create_new(const QString& path);
    /// Forces what was written to `device` onto the disk.
    virtual void sync(QIODevice& device);
    /// Makes `link_path` a second name of the file `path`; it must not exist yet. False with
    /// `error` set when it cannot.
    virtual bool hard_link(const QString& path, const QString& link_path, QString& error);
    /// Copies `path` to the new file `copy_path` and syncs it (where links are not supported).
    virtual bool copy(const QString& path, const QString& copy_path, QString& error);
    /// Renames `from` over `to`, replacing it in one step. False with `error` set when it cannot.
    virtual bool rename_over(const QString& from, const QString& to, QString& error);
    virtual bool remove(const QString& path);
    /// Shortens the file `path` to `size` bytes and syncs it.
    virtual void truncate(const QString& path, qint64 size);
    /// Syncs the directory entry changes of the folder that holds `path`: new names, renames
    /// and removals. An IoError when the folder cannot be opened or synced (a file system that
    /// cannot sync folders at all passes).
    virtual void sync_directory(const QString& path);

    /// The process-wide standard implementation.
    static std::shared_ptr<DataFileOps> standard();
};

/// The line separator of a data file on this platform.
QByteArray data_file_line_break();

/// Appends the lines, each followed by a line break, with one write, then syncs the file
/// unless `sync` is false (the caller syncs a batch of appends with `sync_file`); a file whose
/// last line has no line break (a line torn by a crash) first gets one, so that the new line
/// never joins the fragment. A missing file is created, readable by its owner only, and its
/// directory entry synced. An IoError (the file is then as it was, or holds a part of the new
/// text at its end).
void append_lines(DataFileOps& ops, const QString& path, const QStringList& lines,
                  bool sync = true);

/// Forces what was written to the file `path` onto the disk; an IoError when it cannot.
void sync_file(DataFileOps& ops, const QString& path);

/// Creates the file `path`, which must not exist or be empty (0 bytes), holding the lines, so that
/// it is never seen incomplete: the lines go to a new file beside it, which is synced and then
/// renamed to `path`, and the folder is synced. An IoError when a step fails.
void create_with_lines(DataFileOps& ops, const QString& path, const QStringList& lines,
                       qint64 stamp_ms);

/// The end of a data file after its last line break: a line torn by a crash (or, where another
/// program writes to the file too, its line in progress).
struct TornTail {
    /// Where the fragment starts in the file, in bytes.
    qint64 offset = 0;
    QByteArray bytes;
};

/// The bytes of `path` from `offset` to its end, when they hold no line break; nothing when
/// they do, or when the file is shorter than `offset`. An IoError when it cannot be read.
std::optional<TornTail> read_torn_tail(const QString& path, qint64 offset);

/// Moves a torn tail out of the data file, when the file still ends with exactly those bytes:
/// they go to a new side file beside it, `path` + "-incomplete-" + `stamp_ms` (the next free
/// number when that one is taken), readable by its owner only and synced with its directory
/// entry; only then is the data file shortened to drop them. Returns the side file's path, or
/// nothing when the file no longer ends with that tail (it was left as it is). An IoError
/// when a step fails: the data file then still holds the tail.
std::optional<QString> move_torn_tail_aside(DataFileOps& ops, const QString& path,
                                            const TornTail& tail, qint64 stamp_ms);

/// Replaces the file `path` by the lines without ever leaving it incomplete: the lines go to a
/// new file beside it, which is synced; the current file gets a second name, the backup
/// `path` + "-backup-" + `stamp_ms` (the next free number when that one is taken, so no backup
/// is replaced); then the new file is renamed over `path`. Appends "Created backup file
/// <backup>" and "Overwritten original file <path>" to `log` and returns the backup's path.
/// An IoError when a step fails: `path` then still holds its old content.
QString rewrite_with_backup(DataFileOps& ops, const QString& path, const QStringList& lines,
                            qint64 stamp_ms, QStringList& log);

/// Takes read rights from everyone but the owner of an existing file (best effort).
void restrict_to_owner(const QString& path);

} // namespace lw
