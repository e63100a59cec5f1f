#pragma once

#include "lw/core/settings/abstract_settings.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lw {

/// Settings kept in memory only, with handlers called at once on the emitting thread: the
/// settings of throw-away sources (import merges) and of tests. Create it with
/// `make_emitter<MockSettings>(...)`.
///
/// A new store holds six values: the source type, the data file and the user name as given
/// (null when not given), encryption off, and a fixed passphrase and cached key. Secrets are
/// kept like every other value.
class MockSettings : public AbstractSettings {
public:
    static constexpr ClassName<MockSettings> CLASS_NAME{u"MockSettings"};

    explicit MockSettings(std::optional<QString> filename = std::nullopt,
                          std::optional<QString> username = std::nullopt,
                          const QString& source_type = QStringLiteral("local"));

    std::optional<QString> get_optional(const QString& name) const override;
    bool is_set(const QString& name) const override;
    /// Any key is accepted. A key never stored counts as changed (its old value is null); both
    /// events are emitted even when nothing changed. A value that is neither a text nor none is
    /// a TypeError, raised before anything happens.
    void set(const Params& values, bool force_fire = false) override;
    QString location() const override { return QStringLiteral("N/A"); }
    void clear() override { _settings.clear(); }
    void clear_keeping(const QStringList& kept) override;
    /// The ids of the rows that the settings editor shows for the current values, in table
    /// order; separators and buttons are never listed.
    QStringList get_displayed_settings() const;
    bool is_keyring_enabled() const override { return true; }
    QString get_auto_theme() const override { return QStringLiteral("mixed"); }
    void init_gradients() override {}
    void init_audio_outputs() override {}
    void init_fonts() override {}
    void init_appearance() override {}
    void init_network_access() override {}

    /// The passphrase and cached key that every new store holds.
    static const QString FIXED_ENCRYPTION_KEY;
    static const QString FIXED_ENCRYPTION_KEY_CACHE;

private:
    QHash<QString, std::optional<QString>> _settings;
};

} // namespace lw
