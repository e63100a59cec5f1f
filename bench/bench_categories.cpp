// Times the replay of category trees that only a damaged or hostile data file holds: many
// categories under one parent, and a chain that nests far past the depth bound (every line past
// it is a bad line, skipped). Creating a category looks its uids up through the tree's index, so
// the time per line must stay flat as the count grows; the figures of each size show it.
//
//   bench_categories                 5,000, 20,000 and 50,000 lines of each shape
//   bench_categories --count N       N lines of each shape
//   bench_categories --small         2,000 lines of each shape, once (CI)
//
// Exits non-zero when a replay fails or skips other lines than the ones past the bound.

#include "lw/core/base/log.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace lw;

namespace {

/// Writes the opening command and `count` category creations: all under the root (`nested`
/// false) or each under the one before it.
void write_file(const QString& path, int count, bool nested) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the data file");
    Timestamp when = Timestamp::from_utc(2024, 1, 1, 8);
    const auto write = [&](qint64 seq, const QString& user, const QString& name,
                           const QStringList& params) {
        when = when + TimeSpan::from_seconds(1);
        out.write(LineCodec::format_plain(CommandRecord{seq, when, user, name, params}).toUtf8() +
                  '\n');
    };
    write(1, ADMIN_USER, QStringLiteral("CreateUser"), {LOCAL_USER_IDENTITY, QStringLiteral("Me")});
    for (int i = 0; i < count; ++i) {
        const QString parent =
            nested && i > 0 ? QStringLiteral("c%1").arg(i - 1) : QStringLiteral("#root");
        write(i + 2, LOCAL_USER_IDENTITY, QStringLiteral("CreateCategory"),
              {QStringLiteral("c%1").arg(i), parent, QStringLiteral("Category %1").arg(i)});
    }
}

/// Replays the file leniently; prints the figures; false when the replay is not as expected.
bool run(const QString& path, int count, bool nested) {
    write_file(path, count, nested);
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    settings->set(Params{{S::SOURCE_IGNORE_ERRORS, QStringLiteral("True")},
                         {S::SOURCE_IGNORE_INVALID_SEQUENCE, QStringLiteral("True")}});
    auto source = make_emitter<FileEventSource>(
        settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings));
    QElapsedTimer timer;
    timer.start();
    try {
        source->start();
    } catch (const Error& e) {
        std::fprintf(stderr, "replay failed: %s\n", qPrintable(e.message()));
        return false;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 skipped = source->get_replay_problems().skipped_lines;
    const qint64 expected = nested ? std::max(0, count - Category::MAX_DEPTH) : 0;
    std::printf("%-16s %7d lines  replay %7.3f s  %6.2f us per line  %6lld skipped\n",
                nested ? "nested" : "under one parent", count, seconds,
                seconds * 1e6 / double(count + 1), qlonglong(skipped));
    if (skipped != expected) {
        std::fprintf(stderr, "expected %lld skipped lines\n", qlonglong(expected));
        return false;
    }
    const auto root = source->get_data()->get_user(LOCAL_USER_IDENTITY)->get_root_category();
    const qsizetype last = nested ? qMin(count, Category::MAX_DEPTH) - 1 : count - 1;
    if (last >= 0 && !source->get_data()
                          ->get_user(LOCAL_USER_IDENTITY)
                          ->find_category_by_id(QStringLiteral("c%1").arg(last), root)) {
        std::fprintf(stderr, "the last category that fits is missing\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The lines past the bound are counted above; one warning each would drown the figures.
    Logger::set_level(LogLevel::Error);
    QList<int> counts{5'000, 20'000, 50'000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            counts = {std::max(1, std::atoi(argv[++i]))};
        } else if (std::strcmp(argv[i], "--small") == 0) {
            counts = {2'000};
        } else {
            std::fprintf(stderr, "usage: %s [--count N | --small]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("categories.txt"));
    bool ok = true;
    for (const bool nested : {false, true})
        for (const int count : counts)
            ok = run(path, count, nested) && ok;
    return ok ? 0 : 1;
}
