// Appends commands to a data file, one after another, and reports each one on standard output
// once it counts as done (its line is written and synced). The crash test kills it at random
// moments and then checks that the file holds every reported command.
//
//   file_log_crash_helper <data file> <count> [<prefix>]

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/domain/tenant.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace lw;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: file_log_crash_helper <data file> <count> [<prefix>]\n");
        return 2;
    }
    const QString prefix = args.size() > 3 ? args[3] : QStringLiteral("b");
    auto settings = make_emitter<MockSettings>(args[1], std::nullopt, QStringLiteral("local"));
    auto cryptograph = std::make_shared<NoCryptograph>(*settings);
    auto source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
    try {
        source->start();
        const int count = args[2].toInt();
        for (int i = 0; i < count; ++i) {
            const QString uid = QStringLiteral("%1-%2-%3")
                                    .arg(prefix)
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(i);
            source->execute<CreateBacklogStrategy>(
                {uid, QStringLiteral("Backlog %1 with a name long enough to take a while").arg(i)});
            std::printf("done %s\n", qPrintable(uid));
            std::fflush(stdout);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
