#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace lw::test {

LogCapture::LogCapture(LogLevel level) : _previous_level(Logger::level()) {
    Logger::set_level(level);
    // The sink holds `this`, so it must be uninstalled before the object ends.
    _previous_sink = Logger::set_sink([this](const LogRecord& r) {
        _lines << log_level_name(r.level) + u' ' + r.logger + QStringLiteral(": ") + r.message;
        _messages << r.message;
    });
}

LogCapture::~LogCapture() {
    Logger::set_sink(_previous_sink);
    Logger::set_level(_previous_level);
}

CallbackInvoker QueuedInvoker::invoker() {
    return [this](const Handler& handler, const Params& params) {
        _queue.append([handler, params] { handler(params); });
    };
}

// Each call leaves the queue before it runs, so a handler may queue more: two queued calls, the
// first adding one, return 3. A handler that always queues another keeps this from returning.
int QueuedInvoker::run_all() {
    int n = 0;
    while (!_queue.isEmpty()) {
        auto call = _queue.takeFirst();
        call();
        ++n;
    }
    return n;
}

Handler Recorder::handler(const QString& name) {
    return Handler::method(this, name, [this](const Params& p) {
        calls.append({p.value(u"event").to_string(), p});
    });
}

QStringList Recorder::events() const {
    QStringList out;
    for (const Call& c : calls)
        out << c.event;
    return out;
}

void use_scratch_settings_store(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QStandardPaths::setTestModeEnabled(true);
}

BrokenFolder::BrokenFolder(const QString& file)
    : _folder(QFileInfo(file).absolutePath()), _away(_folder + QStringLiteral("-away")) {
    // The rename frees the folder's name for the blocking file; it needs `_away` not to be taken.
    if (!QDir().rename(_folder, _away))
        qFatal("Cannot move %s away", qPrintable(_folder));
    QFile blocker(_folder);
    if (!blocker.open(QIODevice::WriteOnly))
        qFatal("Cannot make %s", qPrintable(_folder));
}

BrokenFolder::~BrokenFolder() {
    // The blocker must go first, or the folder could not take its name back.
    QFile::remove(_folder);
    QDir().rename(_away, _folder);
}

void scale_function_timeout(int runs, int suite_runs) {
    if (qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT") || suite_runs <= 0 ||
        runs <= suite_runs)
        return;
    constexpr qint64 kQtDefaultMs = 300'000;
    // Rounds up in 64 bits: 250 runs over 100 give 349 / 100 = 3, so 900000 ms.
    const qint64 factor = (qint64(runs) + suite_runs - 1) / suite_runs;
    const qint64 limit = std::min<qint64>(kQtDefaultMs * factor, std::numeric_limits<int>::max());
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(limit));
}

} // namespace lw::test
