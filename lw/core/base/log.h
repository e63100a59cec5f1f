#pragma once

#include "lw/core/base/timestamp.h"

#include <QString>

#include <functional>
#include <optional>

namespace lw {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

/// One log line before formatting.
struct LogRecord {
    Timestamp when;
    QString logger;
    LogLevel level;
    QString message;
};

/// A named logger ("lw.core.abstract_event_emitter"). All loggers share one process-wide level
/// and one sink; the application shell installs the file sink, tests install a capturing one.
/// Build debug text only behind `is_debug_enabled()` (or with LW_DEBUG).
class Logger {
public:
    explicit Logger(QString name) : _name(std::move(name)) {}

    const QString& name() const { return _name; }
    bool is_enabled(LogLevel level) const { return int(level) >= int(Logger::level()); }
    bool is_debug_enabled() const { return is_enabled(LogLevel::Debug); }

    void log(LogLevel level, const QString& message) const;
    void debug(const QString& message) const { log(LogLevel::Debug, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void warning(const QString& message) const { log(LogLevel::Warning, message); }
    void error(const QString& message) const { log(LogLevel::Error, message); }
    void critical(const QString& message) const { log(LogLevel::Critical, message); }

    using Sink = std::function<void(const LogRecord&)>;
    static LogLevel level();
    static void set_level(LogLevel level);
    /// Replaces the sink and returns the previous one. The default sink writes warnings and
    /// above to standard output in the log-line format.
    static Sink set_sink(Sink sink);
    static Sink default_sink();

private:
    QString _name;
};

/// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"; nothing for other texts.
QString log_level_name(LogLevel level);
std::optional<LogLevel> log_level_from_name(QStringView name);

/// "<local time with milliseconds> - <logger> - <LEVEL> - <message>", the local time written as
/// "2024-03-05 09:15:00,123".
QString format_log_record(const LogRecord& record);

} // namespace lw

/// Logs at debug level, building the message only when debug is enabled.
#define LW_DEBUG(logger, message)                                                                  \
    do {                                                                                           \
        if ((logger).is_debug_enabled())                                                           \
            (logger).debug(message);                                                               \
    } while (false)
