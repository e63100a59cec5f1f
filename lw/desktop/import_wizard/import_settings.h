#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace lw {

/// The choices of the import wizard's settings page, by key ("import_type", "location", "repo",
/// "token", "delimiter", and the booleans such as "skip_header" or "tag_labels"): a key is
/// present exactly when the form that was built has its widget, so an absent key is told from
/// a false or empty value. Texts are as typed.
using ImportSettings = QVariantMap;

/// Gives the import type the intro page has chosen: "file", "csv", "github" or "other".
using GetImportType = std::function<QString()>;
/// Gives the settings page's choices as they stand at the call.
using GetImportSettings = std::function<ImportSettings()>;

} // namespace lw
