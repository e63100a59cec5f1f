#pragma once

// Helpers shared by the file event source's own files; not part of its interface.

#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/abstract_cryptograph.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>

namespace lw::file_log_detail {

/// The logger of the file event source, which its files share.
inline const Logger& source_log() {
    static const Logger logger(QStringLiteral("lw.core.file_event_source"));
    return logger;
}

/// The size of the file at `path` in bytes, or -1 when there is none.
inline qint64 file_size(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

/// The modification time of the file at `path` in milliseconds since 1970, or -1 when there is
/// none.
inline qint64 modified_ms(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

/// A form of a command that identifies it without its parameters, which may be private.
inline QString command_text(const AbstractStrategy& strategy) {
    return QStringLiteral("%1 #%2 at %3 by %4")
        .arg(strategy.get_name())
        .arg(strategy.get_sequence())
        .arg(strategy.get_when().to_text(), strategy.get_user_identity());
}

/// The warnings of one replay or read: the first ones in full, the rest only counted and told
/// once at the end, so that a file of a hundred thousand bad lines does not write them all into
/// the log at every start.
class ReplayWarnings {
public:
    static constexpr qint64 IN_FULL = 100;

    ReplayWarnings() = default;
    ReplayWarnings(const ReplayWarnings&) = delete;
    ReplayWarnings& operator=(const ReplayWarnings&) = delete;
    ~ReplayWarnings() {
        if (_count <= IN_FULL)
            return;
        try {
            source_log().warning(QStringLiteral("%1 more problems of this replay were not logged "
                                                "one by one (only the first %2 are)")
                                     .arg(_count - IN_FULL)
                                     .arg(IN_FULL));
        } catch (...) {
            // Out of memory while logging: the count is lost, the replay is not.
        }
    }

    void warn(const QString& text) {
        if (++_count <= IN_FULL)
            source_log().warning(text);
    }
    void ignored(const QString& what, const Error& e) {
        if (_count + 1 > IN_FULL) {
            ++_count; // nothing built that nobody reads
            return;
        }
        warn(QStringLiteral("Error processing ") + what + QStringLiteral(" (ignored)\n") +
             e.message());
    }

private:
    qint64 _count = 0;
};

/// A line as messages and reports quote it: "line <n>: " and the start of its text, without
/// its line break.
inline QString quoted_line(const DataFileLine& line) {
    const QStringView text =
        line.text.endsWith(u'\n') ? QStringView(line.text).chopped(1) : QStringView(line.text);
    return QStringLiteral("line %1: %2").arg(line.number).arg(text::excerpt(text));
}

inline InvalidUtf8LineError invalid_utf8(const DataFileLine& line) {
    const QStringView text =
        line.text.endsWith(u'\n') ? QStringView(line.text).chopped(1) : QStringView(line.text);
    return InvalidUtf8LineError(QStringLiteral("Line %1 of the data file is not valid UTF-8: %2")
                                    .arg(line.number)
                                    .arg(text::excerpt(text)));
}

/// Marks the field as absent for the duration of a scope.
class WatcherAside {
public:
    explicit WatcherAside(FileEventSource::WatcherPtr& field)
        : _field(field), _saved(std::move(field)) {
        _field = nullptr;
    }
    ~WatcherAside() { _field = std::move(_saved); }
    WatcherAside(const WatcherAside&) = delete;
    WatcherAside& operator=(const WatcherAside&) = delete;

private:
    FileEventSource::WatcherPtr& _field;
    FileEventSource::WatcherPtr _saved;
};

/// Why none of the encrypted lines of a data file could be decrypted, and what reads them again;
/// it follows ": " after the sentence that says so.
inline QString undecryptable_cause(const AbstractCryptograph& cryptograph) {
    if (cryptograph.is_pass_through())
        return QStringLiteral("the data file is encrypted, but encryption cannot be read now (the "
                              "keyring is off or could not be used). Turn the keyring on again, or "
                              "make it available, and restart the program.");
    if (cryptograph.passphrase_replaced())
        return QStringLiteral("they were written under the end-to-end encryption passphrase that "
                              "was in use before it was changed. To read them again, enter that "
                              "passphrase again in Settings > Connection > End-to-end encryption "
                              "key.");
    return QStringLiteral("the end-to-end encryption passphrase is probably not the one they were "
                          "written with. Enter that passphrase in Settings > Connection > "
                          "End-to-end encryption key.");
}

/// The encrypted lines of a data file that a rewrite met, and those that did not decrypt.
struct UndecryptableLines {
    qint64 encrypted = 0;
    QList<qint64> numbers; ///< the line numbers of those that did not decrypt, in file order

    qint64 count() const { return numbers.size(); }
    /// Another encrypted line decrypted, so the passphrase is right and these lines are damaged
    /// (or written under another key, merged in from elsewhere): a repair sets them aside.
    bool are_damage() const { return count() > 0 && encrypted > count(); }
};

/// Why a rewrite refuses a data file none of whose encrypted lines decrypted ("Cannot <verb>
/// the data: ..."), or nothing when no line failed or the failures are damage. When the only
/// encrypted line failed, it may be damaged as well as written under another passphrase, and
/// the text says what to do in either case.
inline std::optional<QString> undecryptable_refusal(const QString& verb,
                                                    const UndecryptableLines& lines,
                                                    const AbstractCryptograph& cryptograph) {
    if (lines.count() == 0 || lines.are_damage())
        return std::nullopt;
    const QString unchanged = QStringLiteral(" The data file was not changed.");
    if (lines.count() == 1 && !cryptograph.is_pass_through() && !cryptograph.passphrase_replaced())
        return QStringLiteral(
                   "Cannot %1 the data: line %2, the only encrypted line of the data file, could "
                   "not be decrypted. Either it is damaged, or it was written under another "
                   "end-to-end encryption passphrase than the one in use. If the passphrase is "
                   "not the right one, enter the right one in Settings > Connection > End-to-end "
                   "encryption key. If it is, the line is damaged: close the program, keep a copy "
                   "of the data file, delete that line from it in a text editor, and start the "
                   "program again.")
                   .arg(verb)
                   .arg(lines.numbers.first()) +
               unchanged;
    return QStringLiteral("Cannot %1 the data: none of the encrypted lines (%2) of the data file "
                          "could be decrypted: ")
               .arg(verb)
               .arg(lines.count()) +
           undecryptable_cause(cryptograph) + unchanged;
}

} // namespace lw::file_log_detail
