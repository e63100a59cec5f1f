// Decrypts encrypted data-file lines on one thread, as a decrypting thread of the replay does
// (a decryptor's `decrypt_append` into one text, from the line's bytes; from its decoded text
// for comparison), and prints the time per line: the cost that bounds an encrypted replay on two
// cores when it exceeds the replay's own.
//
//   bench_decrypt [--lines N] [--runs N]

#include "bench/thread_cpu.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/fernet_cryptograph.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace lw;

using bench::thread_cpu_seconds;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qsizetype count = 200'000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            count = std::max<qsizetype>(1, std::atoll(argv[++i]));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--lines N] [--runs N]\n", argv[0]);
            return 2;
        }
    }

    auto settings = make_emitter<MockSettings>();
    settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
    const FernetCryptograph cryptograph(*settings);
    // Lines of the lengths a replay meets (a heavy user's average line is about 100 bytes).
    const QStringList texts{
        QStringLiteral("1, 2024-03-05 09:15:00.000000+00:00, user@local.host: StopTimer()"),
        QStringLiteral("2, 2024-03-05 09:15:01.234567+00:00, user@local.host: AddPomodoro("
                       "\"7c9e6679-7425-40de-944b-e07fc1f90042\", \"2\", \"normal\")"),
        QStringLiteral("3, 2024-03-05 09:15:02.469134+00:00, user@local.host: CreateWorkitem("
                       "\"7c9e6679-7425-40de-944b-e07fc1f90043\", \"Write the quarterly report "
                       "#work\", \"backlog-42\")"),
    };
    QStringList tokens;
    QList<QByteArray> token_bytes; // as a replay reads them from the file
    tokens.reserve(count);
    token_bytes.reserve(count);
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < count; ++i) {
        tokens.append(cryptograph.encrypt(texts[i % texts.size()]));
        token_bytes.append(tokens.last().toLatin1());
        bytes += tokens.last().size();
    }

    // One text for every run, as a replay's chunks keep theirs: fresh pages would be timed too.
    QString plain;
    plain.reserve(count * 120);
    auto time = [&](auto&& decrypt_all) {
        double best = 1e300;
        for (int run = 0; run < runs; ++run) {
            plain.resize(0);
            const double start = thread_cpu_seconds();
            decrypt_all(*cryptograph.decryptor());
            best = std::min(best, thread_cpu_seconds() - start);
            if (plain.size() < count * texts.first().size()) {
                std::fprintf(stderr, "lines were lost\n");
                return -1.0;
            }
        }
        return best;
    };
    const double from_text = time([&](const AbstractCryptograph::Decryptor& decryptor) {
        for (const QString& token : tokens)
            decryptor.decrypt_append(QStringView(token), plain);
    });
    const double from_bytes = time([&](const AbstractCryptograph::Decryptor& decryptor) {
        for (const QByteArray& token : token_bytes)
            decryptor.decrypt_append(QByteArrayView(token), plain);
    });
    if (from_text < 0 || from_bytes < 0)
        return 1;
    for (const auto& [what, best] : {std::pair{"text ", from_text}, std::pair{"bytes", from_bytes}})
        std::printf("decrypt %lld tokens (%.0f characters each) from their %s  %.0f ns per line  "
                    "%.0f lines/s  (CPU time, one thread, best of %d)\n",
                    qlonglong(count), double(bytes) / double(count), what,
                    best * 1e9 / double(count), double(count) / best, runs);
    return 0;
}
