#pragma once

// What the program reads out of the rows of the settings table beside the values themselves:
// the limits of a number, the choices of a choice. The settings dialog's editors and the start's
// check of the stored values read them through these, one reading for both.

#include "lw/core/base/errors.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace lw {

/// A stored setting that the program cannot use where it reads it (a default work duration of
/// no time). The message names the setting, its value and what to do; it is told to the user
/// in a box of its own, not as a fault of the program.
class SettingValueError : public ValueError {
public:
    static constexpr ClassName<SettingValueError> CLASS_NAME{u"SettingValueError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// One choice of a "choice" row: the value that is stored and the text that the user sees.
struct SettingsChoice {
    QString value;
    QString label;
};

/// Reads one option text of a "choice" row, "value:label", a colon inside either part written
/// "$$". A ValueError naming the setting for a text of another form.
SettingsChoice parse_settings_choice(const QString& option_id, const QString& entry);

/// The minimum and the maximum, both allowed, of an "int" or "duration" row: what its editor
/// offers and what the start accepts from the settings file. A LookupError when the row has
/// no two limits, a ValueError when one is not a whole number.
std::pair<int, int> settings_bounds(const QString& option_id, const QStringList& options);

} // namespace lw
