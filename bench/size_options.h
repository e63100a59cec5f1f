#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace lw::bench {

/// How much history a benchmark generates and how often it measures.
struct SizeOptions {
    qint64 lines;
    int runs;
    bool small = false; // the test suite's quick run
};

/// Reads "--lines N", "--runs N" and "--small" (2,000 lines, one run) over `defaults`; anything
/// else prints the usage and gives nothing.
inline std::optional<SizeOptions> parse_size_options(int argc, char** argv, SizeOptions defaults) {
    SizeOptions options = defaults;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            options.lines = std::max<qint64>(1, std::atoll(argv[++i]));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--small") == 0) {
            options.lines = 2'000;
            options.runs = 1;
            options.small = true;
        } else {
            std::fprintf(stderr, "usage: %s [--lines N] [--runs N] [--small]\n", argv[0]);
            return std::nullopt;
        }
    }
    return options;
}

} // namespace lw::bench
