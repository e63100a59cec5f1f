// Opens a data file as the program does, its lock included, tells on standard output what the
// start said of another process that has the file open, and keeps the file open until its
// standard input ends.
//
//   data_file_lock_helper <data file> <fallback folder> <watch changes: True or False>

#include "lw/core/domain/tenant.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace lw;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: data_file_lock_helper <data file> <fallback folder> "
                             "<True|False>\n");
        return 2;
    }
    auto settings = make_emitter<MockSettings>(args[1], std::nullopt, QStringLiteral("local"));
    settings->set({{S::FILEEVENTSOURCE_WATCH_CHANGES, args[3]}});
    auto cryptograph = std::make_shared<NoCryptograph>(*settings);
    auto source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
    try {
        source->lock_data_file(args[2]);
        source->start();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const QString warning = source->get_shared_file_warning();
    std::printf("%s\nready\n", warning.isEmpty() ? "not told" : qPrintable(warning));
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != EOF) {
    }
    return 0;
}
