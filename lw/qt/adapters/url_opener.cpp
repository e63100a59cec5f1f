/*
 * Sends each URL to one of three places, chosen under one process-wide mutex: the recorded list, a
 * replacement function or the desktop. Recording wins over a replacement function, whichever was
 * set first.
 */
#include "lw/qt/adapters/url_opener.h"

#include <QDesktopServices>

#include <mutex>

namespace lw {

namespace {

struct OpenerState {
    std::mutex mutex;
    UrlOpener::Opener opener;
    bool record_only = false;
    QList<QUrl> opened;
};

OpenerState& state() {
    static OpenerState s;
    return s;
}

} // namespace

void UrlOpener::open(const QUrl& url) {
    Opener opener;
    {
        OpenerState& s = state();
        const std::lock_guard lock(s.mutex);
        if (s.record_only) {
            s.opened.append(url);
            return;
        }
        // Copied out so that the call below runs without the lock: the mutex is not recursive, and
        // an opener that called back into this class would otherwise deadlock.
        opener = s.opener;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

void UrlOpener::set_opener(Opener opener) {
    OpenerState& s = state();
    const std::lock_guard lock(s.mutex);
    s.opener = std::move(opener);
}

void UrlOpener::record_only() {
    OpenerState& s = state();
    const std::lock_guard lock(s.mutex);
    s.record_only = true;
}

QList<QUrl> UrlOpener::opened() {
    OpenerState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.opened;
}

void UrlOpener::clear() {
    OpenerState& s = state();
    const std::lock_guard lock(s.mutex);
    s.opener = nullptr;
    s.record_only = false;
    s.opened.clear();
}

} // namespace lw
