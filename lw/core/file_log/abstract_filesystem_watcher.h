#pragma once

#include <QString>

#include <functional>

namespace lw {

/// How the file event source learns that its data file changed on disk. Callbacks are never
/// called from inside `watch`, `unwatch` or `unwatch_all`; they come later, with the path
/// exactly as it was given to `watch`, possibly more than once for one change.
class AbstractFilesystemWatcher {
public:
    /// Takes the path of the changed file.
    using Callback = std::function<void(const QString& filename)>;

    virtual ~AbstractFilesystemWatcher() = default;

    /// Starts watching `filename` and registers one more callback for it.
    virtual void watch(const QString& filename, Callback callback) = 0;
    /// Stops watching `filename` and forgets all its callbacks; nothing when not watched.
    virtual void unwatch(const QString& filename) = 0;
    /// Stops watching every path and forgets every callback.
    virtual void unwatch_all() = 0;

protected:
    AbstractFilesystemWatcher() = default;
    AbstractFilesystemWatcher(const AbstractFilesystemWatcher&) = default;
    AbstractFilesystemWatcher& operator=(const AbstractFilesystemWatcher&) = default;
};

} // namespace lw
