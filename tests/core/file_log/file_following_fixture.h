#pragma once

// Programs on one data file that follow each other's changes (a sync folder), for the tests of
// change following: each program's settings, watcher and source, and what a sync tool and
// another program do to the file.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/tree_dump.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <stdexcept>

namespace lw::test {

/// Adds the bytes at the end of the file, as another program on the same file does.
inline void append_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot append to the data file");
}

inline void append_line(const QString& path, const QString& text) {
    append_bytes(path, text.toUtf8() + '\n');
}

/// Moves a new file with these bytes over the data file, as a sync tool does.
inline void replace_file(const QString& path, const QByteArray& bytes) {
    const QString copy = path + QStringLiteral(".sync-tmp");
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the copy");
    file.close();
    QFile::remove(path);
    if (!QFile::rename(copy, path))
        throw std::runtime_error("cannot move the copy over the data file");
}

/// The numbers of the data file's lines that read as commands, in file order.
inline QList<qint64> line_numbers(const QString& path) {
    QList<qint64> out;
    for (const QString& l : QString::fromUtf8(FileLogFixture::read(path)).split(u'\n'))
        if (!l.isEmpty() && l.front().isDigit())
            out << l.section(u',', 0, 0).toLongLong();
    return out;
}

/// Whether any number is written twice.
inline bool repeats_a_number(const QList<qint64>& numbers) {
    return QSet<qint64>(numbers.begin(), numbers.end()).size() != numbers.size();
}

/// One program on the data file: its own settings (the same file and rules), watcher and
/// source, and what the source told (SourceNotice). A reload, as the application makes it,
/// replaces the source by a new one that replays the file.
struct Window {
    /// `file_ops`: the standard file operations when null.
    Window(const QString& path, const QString& ignore_errors,
           const QString& ignore_invalid_sequence, std::shared_ptr<DataFileOps> file_ops = nullptr)
        : ops(std::move(file_ops)) {
        settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
        settings->set(Params{{S::FILEEVENTSOURCE_WATCH_CHANGES, "True"},
                             {S::SOURCE_IGNORE_ERRORS, ignore_errors},
                             {S::SOURCE_IGNORE_INVALID_SEQUENCE, ignore_invalid_sequence}});
        cryptograph = std::make_shared<NoCryptograph>(*settings);
        open();
    }

    void open() {
        watcher = std::make_shared<FakeWatcher>();
        source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings),
                                               watcher, std::nullopt, ops);
        source->on(events::SourceNotice, notices.handler());
        source->start();
        ++opened;
    }
    /// The change report of the file.
    void report() { watcher->fire(settings->get(S::FILEEVENTSOURCE_FILENAME)); }
    /// What the application does once a notice asked for a reload.
    void settle() {
        bool reload = false;
        for (qsizetype i = settled; i < notices.calls.size(); ++i)
            reload = reload || notices.calls[i].params.value(u"reload").to_bool();
        settled = notices.calls.size();
        if (reload)
            open();
    }
    /// The messages told so far, in order.
    QStringList messages() const {
        QStringList out;
        for (const Recorder::Call& call : notices.calls)
            if (!call.params.value(u"message").to_string().isEmpty())
                out << call.params.value(u"message").to_string();
        return out;
    }
    void add_backlog(const QString& uid) { source->execute<CreateBacklogStrategy>({uid, uid}); }
    /// A new source, started on the file as it is now, with the same rules.
    std::shared_ptr<FileEventSource> fresh() const {
        auto source =
            make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
        source->start();
        return source;
    }
    /// The data as a fresh replay of the file gives it, with the same rules.
    QStringList replayed() const { return tree_lines(*fresh()->get_data()); }
    QStringList data() const { return tree_lines(*source->get_data()); }

    std::shared_ptr<DataFileOps> ops;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<AbstractCryptograph> cryptograph;
    std::shared_ptr<FakeWatcher> watcher;
    std::shared_ptr<FileEventSource> source;
    Recorder notices;
    qsizetype settled = 0;
    int opened = 0;
};

#define CHECK_AGAINST_THE_FILE(window)                                                             \
    do {                                                                                           \
        const QStringList data_ = (window).data();                                                 \
        const QStringList replayed_ = (window).replayed();                                         \
        QVERIFY2(data_ == replayed_, qPrintable("shown:\n" + data_.join(u'\n') + "\nfile:\n" +     \
                                                replayed_.join(u'\n')));                           \
    } while (false)

} // namespace lw::test
