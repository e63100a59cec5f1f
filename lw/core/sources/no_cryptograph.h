#pragma once

#include "lw/core/sources/abstract_cryptograph.h"

namespace lw {

/// The cryptograph that does not encrypt: never enabled, whatever the settings say, and text
/// passes through unchanged. It does none of the base's settings work: it reads and writes no
/// passphrase and follows no settings events. Used when no keyring keeps secrets, by the plain
/// export and by the scratch source of a merging import.
class NoCryptograph final : public AbstractCryptograph {
public:
    static constexpr ClassName<NoCryptograph> CLASS_NAME{u"NoCryptograph"};
    QString class_name() const override { return CLASS_NAME.text(); }

    explicit NoCryptograph(AbstractSettings& settings);

    QString encrypt(const QString& s) const override { return s; }
    QString decrypt(const QString& s) const override { return s; }
    bool is_pass_through() const override { return true; }

protected:
    void _on_key_changed() override { _set_enabled(false); }
};

} // namespace lw
