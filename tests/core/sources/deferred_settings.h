/*
 * Holds settings in a hash and puts a queue between a change and its effect, so a test can look at
 * both sides of the gap. `set` compares the new values with what `get_optional` answers, announces
 * the change and posts one step that fills the hash and then announces the result. Until the test
 * runs the queue, reads still return the former values.
 */
#pragma once

#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QHash>

namespace lw::test {

/// In-memory settings that deliver the way the desktop store does: `set` emits
/// BeforeSettingsChanged at once, and the write and AfterSettingsChanged happen later, when the
/// queued invoker runs. Handler calls go through the same invoker, so they run later too.
class DeferredSettings : public AbstractSettings {
public:
    static constexpr ClassName<DeferredSettings> CLASS_NAME{u"DeferredSettings"};

    explicit DeferredSettings(QueuedInvoker& queue)
        : AbstractSettings(QDir::homePath(), QDir::homePath(), queue.invoker()),
          _post(queue.invoker()) {}

    void set(const Params& values, bool force_fire = false) override {
        Params old_values;
        // A name with no stored entry is compared with its default, so setting just that name to
        // its default is no change: nothing is posted and `is_set` stays false.
        for (const auto& [name, value] : values) {
            const auto old = get_optional(name);
            if (force_fire || !old || *old != value.to_string())
                old_values.set(name, old ? Value(*old) : Value());
        }
        if (old_values.is_empty() && !force_fire)
            return;
        Params payload{{QStringLiteral("old_values"), old_values},
                       {QStringLiteral("new_values"), values}};
        _emit(events::BeforeSettingsChanged, payload);
        // The values and the payload are copied because `set` has returned by the time this runs.
        // `this` is a bare pointer, so the settings must still be alive then.
        _post(Handler(QStringLiteral("write"),
                      [this, values, payload](const Params&) mutable {
                          // Writes every given value, also those missing from `old_values` because
                          // they did not change.
                          for (const auto& [name, value] : values)
                              _values.insert(name, value.to_string());
                          _emit(events::AfterSettingsChanged, payload);
                      }),
              Params());
    }
    bool is_set(const QString& name) const override { return _values.contains(name); }
    std::optional<QString> get_optional(const QString& name) const override {
        const auto it = _values.constFind(name);
        return it != _values.cend() ? std::optional<QString>(*it) : _default_of(name);
    }
    void clear() override { _values.clear(); }
    void clear_keeping(const QStringList& kept) override {
        _values.removeIf([&kept](QHash<QString, QString>::iterator entry) {
            return !kept.contains(entry.key());
        });
    }
    QString location() const override { return QStringLiteral("memory"); }
    bool is_keyring_enabled() const override { return true; }
    QString get_auto_theme() const override { return QStringLiteral("mixed"); }
    void init_audio_outputs() override {}
    void init_gradients() override {}
    void init_fonts() override {}
    void init_appearance() override {}
    void init_network_access() override {}

private:
    CallbackInvoker _post;
    QHash<QString, QString> _values;
};

} // namespace lw::test
