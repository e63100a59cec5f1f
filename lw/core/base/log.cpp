/*
 * Filters log records by one process-wide level and passes those that remain to one shared sink.
 * The level is an atomic read without the lock, while the sink is guarded by a mutex that is held
 * just long enough to copy or swap it. Sinks can therefore run on several threads at once.
 */
#include "lw/core/base/log.h"

#include "lw/core/base/clock.h"

#include <QMutex>

#include <atomic>
#include <cstdio>

namespace lw {
namespace {

std::atomic<int> g_level{int(LogLevel::Warning)};

struct SinkHolder {
    QMutex mutex;
    Logger::Sink sink = Logger::default_sink();
};

SinkHolder& holder() {
    // Built on first use, so logging works even during the static initialisation of other files.
    static SinkHolder h;
    return h;
}

} // namespace

LogLevel Logger::level() {
    return LogLevel(g_level.load());
}

void Logger::set_level(LogLevel level) {
    g_level.store(int(level));
}

Logger::Sink Logger::set_sink(Sink sink) {
    QMutexLocker lock(&holder().mutex);
    // The swap leaves the previous sink in the by-value parameter, which is returned. An empty
    // sink discards records.
    std::swap(holder().sink, sink);
    return sink;
}

Logger::Sink Logger::default_sink() {
    return [](const LogRecord& r) {
        // A second threshold besides the shared level: with the level at Debug, an Info record
        // gets here but is not printed.
        if (int(r.level) < int(LogLevel::Warning))
            return;
        const QByteArray line = format_log_record(r).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    };
}

void Logger::log(LogLevel level, const QString& message) const {
    if (!is_enabled(level))
        return;
    const LogRecord record{Clock::current().now(), _name, level, message};
    // The copy keeps the callable alive if set_sink replaces it meanwhile, so a replaced sink may
    // still receive a late record.
    Sink sink;
    {
        QMutexLocker lock(&holder().mutex);
        sink = holder().sink;
    }
    // Called outside the lock, so a sink may log itself without a deadlock.
    if (sink)
        sink(record);
}

QString log_level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    // Reached for a value between the enumerators, such as LogLevel(35).
    return {};
}

// The match is exact and case-sensitive: "INFO" gives Info, "info" gives nullopt.
std::optional<LogLevel> log_level_from_name(QStringView name) {
    for (LogLevel l :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Critical})
        if (name == log_level_name(l))
            return l;
    return std::nullopt;
}

QString format_log_record(const LogRecord& r) {
    const QDateTime local = r.when.to_local(Clock::current().time_zone());
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") +
           r.logger + QStringLiteral(" - ") + log_level_name(r.level) + QStringLiteral(" - ") +
           r.message;
}

} // namespace lw
