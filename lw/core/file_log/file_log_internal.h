#pragma once

// Helpers shared by the file event source's own files; not part of its interface.

#include "lw/core/base/text.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"

namespace lw::file_log_detail {

/// A line as messages and reports quote it: "line <n>: " and the start of its text, without
/// its line break.
inline QString quoted_line(const DataFileLine& line) {
    const QStringView text = line.text.endsWith(u'\n') ? QStringView(line.text).chopped(1)
                                                        : QStringView(line.text);
    return QStringLiteral("line %1: %2").arg(line.number).arg(text::excerpt(text));
}

inline InvalidUtf8LineError invalid_utf8(const DataFileLine& line) {
    const QStringView text = line.text.endsWith(u'\n') ? QStringView(line.text).chopped(1)
                                                        : QStringView(line.text);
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

} // namespace lw::file_log_detail
