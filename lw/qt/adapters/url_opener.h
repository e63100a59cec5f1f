#pragma once

#include <QList>
#include <QUrl>

#include <functional>

namespace lw {

/// Every address the program hands to the desktop (a browser page, a mail link, a file in its
/// application) goes through here, so that tests can see what would have been opened without a
/// browser ever starting. Whether the desktop found a handler is not reported.
class UrlOpener {
public:
    using Opener = std::function<void(const QUrl&)>;

    static void open(const QUrl& url);

    /// Replaces the desktop's handler (tests); an empty function restores it.
    static void set_opener(Opener opener);
    /// Records every address instead of opening it, until `clear`.
    static void record_only();
    /// The addresses recorded since `record_only`.
    static QList<QUrl> opened();
    static void clear();
};

} // namespace lw
