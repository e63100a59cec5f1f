#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/anchor.h"
#include "lw/qt/connectivity/app_version.h"

#include <QString>

#include <memory>
#include <optional>

namespace lw {

class Application;
class QtTimer;

/// The check for a newer release: one request to the releases feed, armed by a one-shot timer
/// (at start when `Application.check_updates` is on, and again when that setting changes), and
/// the prompt that offers the download. A newer release is announced as the application's
/// NewReleaseAvailable event, whose handler here asks the user unless the release is ignored.
class ReleaseCheck : public Anchored {
public:
    /// Subscribes to the application's NewReleaseAvailable; arms nothing yet.
    explicit ReleaseCheck(Application& application);
    ~ReleaseCheck();
    ReleaseCheck(const ReleaseCheck&) = delete;
    ReleaseCheck& operator=(const ReleaseCheck&) = delete;

    /// One check, `ms` from now; a check already armed is replaced.
    void schedule(int ms);
    /// Asks the releases feed now; the answer comes to `on_version`.
    void check_version();
    /// Announces a release newer than the running one; logs anything else.
    void on_version(const std::optional<SemanticVersion>& latest,
                    const std::optional<QString>& changelog);
    /// The prompt of a new release, unless the user chose to ignore that version.
    void on_new_version(const Params& params);

private:
    Application& _application;
    std::shared_ptr<QtTimer> _timer;
};

} // namespace lw
