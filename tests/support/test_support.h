#pragma once

#include "lw/core/base/log.h"
#include "lw/core/events/abstract_event_emitter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lw::test {

/// Captures every log line at or above a level for its lifetime ("LEVEL logger: message").
class LogCapture {
public:
    explicit LogCapture(LogLevel level = LogLevel::Debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return _lines; }
    /// Only the messages, without level and logger.
    QStringList messages() const { return _messages; }
    void clear() {
        _lines.clear();
        _messages.clear();
    }

private:
    LogLevel _previous_level;
    Logger::Sink _previous_sink;
    QStringList _lines;
    QStringList _messages;
};

/// An invoker that queues handler calls, as the desktop's GUI-thread invoker does, until
/// `run_all()`; each queued call holds its own copy of the parameters.
class QueuedInvoker {
public:
    CallbackInvoker invoker();
    /// Runs queued calls in order, including calls queued while running; returns how many ran.
    int run_all();
    qsizetype pending() const { return _queue.size(); }

private:
    QList<std::function<void()>> _queue;
};

/// Records every call a handler receives: the event name and the parameters. Its handlers are
/// made for it, so they end with it.
struct Recorder : Anchored {
    struct Call {
        QString event;
        Params params;
    };
    QList<Call> calls;
    Handler handler(const QString& name = QStringLiteral("record"));
    QStringList events() const;
};

/// Points QSettings' user stores (native and INI) at `folder` and turns on the test mode of
/// QStandardPaths, so that no test reads or writes a real user's settings.
void use_scratch_settings_store(const QString& folder);

/// Puts a regular file in place of the folder that holds `file` (the folder must exist), so
/// that `file` can be neither read nor written, for root too. The folder comes back when this
/// object ends.
class BrokenFolder {
public:
    explicit BrokenFolder(const QString& file);
    ~BrokenFolder();
    BrokenFolder(const BrokenFolder&) = delete;
    BrokenFolder& operator=(const BrokenFolder&) = delete;

    /// The regular file that stands where the folder was.
    const QString& blocker() const { return _folder; }

private:
    QString _folder;
    QString _away;
};

/// For a test whose length an environment variable multiplies (more seeds, more rounds): Qt
/// Test's watchdog, which ends a test function after QTEST_FUNCTION_TIMEOUT milliseconds (300 s
/// when unset), gets the same factor, `runs` over `suite_runs` rounded up, unless the variable
/// is set already. Qt Test reads it once, before the first test function: call this from a
/// static initializer of the test. A hang still ends the run, later.
void scale_function_timeout(int runs, int suite_runs);

} // namespace lw::test
