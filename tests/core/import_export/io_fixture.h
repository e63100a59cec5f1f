#pragma once

// Shared helpers of the import, export and integration tests: a launcher that records instead
// of starting programs, and in-memory sources with a little data in them.

#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/import_export/process_launcher.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"

#include "tests/core/sources/source_fixture.h"

#include <QFile>

#include <csignal>
#include <memory>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

namespace lw::test {

/// Limits the size of every file this process writes to `bytes` until it goes: a write past
/// the limit fails with EFBIG (the signal that would end the process is ignored meanwhile). A
/// disk that fills up, for writers that take no injected device.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &_previous) != 0)
            throw std::runtime_error("cannot read the file size limit");
        rlimit limit = _previous;
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw std::runtime_error("cannot limit the file size");
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previous_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _previous{};
    void (*_previous_handler)(int) = nullptr;
};

/// The lines of a text file, without their line ends; throws when it cannot be read.
inline QStringList read_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

/// The permission bits of a file, as `stat` gives them (-1 when it cannot be read).
inline int file_mode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

/// Records each request instead of starting anything; fails when told to.
class RecordingLauncher final : public ProcessLauncher {
public:
    void start_detached(const LaunchRequest& request) override {
        if (fail)
            throw Error(QStringLiteral("Cannot start the program \"%1\": No such file")
                            .arg(request.program));
        requests.append(request);
    }
    /// Program and arguments of every request, one list each.
    QList<QStringList> argument_lists() const {
        QList<QStringList> out;
        for (const LaunchRequest& r : requests)
            out.append(QStringList{r.program} + r.arguments);
        return out;
    }
    QList<LaunchRequest> requests;
    bool fail = false;
};

/// A started in-memory source on its own settings, holding the local user.
inline std::shared_ptr<EphemeralEventSource>
make_started_ephemeral(const std::shared_ptr<MockSettings>& settings,
                       CryptographPtr cryptograph = nullptr) {
    if (!cryptograph)
        cryptograph = std::make_shared<NoCryptograph>(*settings);
    auto source =
        make_emitter<EphemeralEventSource>(settings, cryptograph, Tenant::create(settings));
    source->start();
    return source;
}

} // namespace lw::test
