#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QPluginLoader;

namespace lw {

/// Finds and loads one of the program's run-time modules (a Qt plugin of ours that holds what the
/// first frame does not need), once. `load` is safe to call from any thread; `load_when_idle`
/// belongs to the thread that owns the loader.
///
/// The module is looked for next to the executable (the build tree and `make run` put it there),
/// then in "../lib/larkwell" beside it (an install), then where this build made it. When none can
/// be loaded, one warning says so ("<without>: the <name> could not be loaded (<why>)") and the
/// caller goes on without what the module holds.
class ModuleLoader : public QObject {
    Q_OBJECT

public:
    /// What is loaded and what its absence means.
    struct Kind {
        QString file_name;  ///< "larkwell-audio.so"
        const char* iid;    ///< the interface its plugin object implements
        QString name;       ///< "audio module", for the log
        QString without;    ///< "No sound": what the program is left with when it cannot load
        QString build_path; ///< where this build made it; empty when unknown
    };

    /// The paths tried for `kind`, in order.
    static QStringList default_candidates(const Kind& kind);

    /// Looks in `default_candidates(kind)`.
    explicit ModuleLoader(Kind kind, QObject* parent = nullptr);
    ModuleLoader(Kind kind, QStringList candidates, QObject* parent = nullptr);
    ~ModuleLoader() override;

    /// The module's plugin object, loaded on the first call; null when it cannot be loaded.
    QObject* load();
    /// The module as its interface `T` (the one of `Kind::iid`); null when it cannot be loaded.
    template <class T>
    T* module() {
        return qobject_cast<T*>(load());
    }
    /// Whether loading was tried (whatever came of it): `load()` costs nothing more.
    bool is_loaded() const { return _tried.load(std::memory_order_acquire); }
    /// Why the module could not be loaded; empty while it is loaded or not tried.
    QString failure() const;
    /// Loads the module on the event loop's next turn with nothing else to do, unless something
    /// loads it before.
    void load_when_idle();

Q_SIGNALS:
    /// The one attempt to load has been made; `load()` tells whether it succeeded. Emitted on
    /// the thread that made it.
    void loaded();

private:
    Kind _kind;
    QStringList _candidates;
    mutable QMutex _mutex;
    std::unique_ptr<QPluginLoader> _plugin; // the loaded module's, for the loader's life
    QObject* _root = nullptr;
    QString _failure;
    std::atomic<bool> _tried = false;
    bool _waiting_for_idle = false;
};

} // namespace lw
