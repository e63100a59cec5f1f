#pragma once

#include <QList>
#include <QPair>
#include <QPalette>
#include <QString>

#include <optional>

namespace lw {

class AbstractSettings;

/// The theme variables in their order: the theme file's twelve members, then FONT_HEADER_FAMILY,
/// FONT_MAIN_FAMILY, FONT_HEADER_SIZE, FONT_MAIN_SIZE and FONT_SUBTEXT_SIZE.
using ThemeVariables = QList<QPair<QString, QString>>;

/// The value of a variable; the empty text when there is none.
QString theme_value(const ThemeVariables& variables, const QString& name);

/// The variables of a theme file's text (a JSON object of texts) and the font settings. A
/// ValueError when the text is not such an object (an unknown theme reads as the empty text).
ThemeVariables theme_variables_of(const QString& theme_json, const QString& header_family,
                                  const QString& main_family, const QString& header_size,
                                  const QString& main_size);

/// The current theme's variables, read afresh from the resource ":/style-<theme>.json" and the
/// settings.
ThemeVariables read_theme_variables(const AbstractSettings& settings);

/// Three quarters of the main font size with "pt": "7.5pt" for 10, "9.0pt" for 12, "8.25pt"
/// for 11. A ValueError when the size is not a number.
QString subtext_size(const QString& main_size);

/// Replaces "$NAME" by each variable's value, in the variables' order, as plain text; an unknown
/// placeholder stays.
QString fill_style_template(QString style_template, const ThemeVariables& variables);

/// Whether a "#rrggbb" background counts as dark: its HSL lightness (the mean of the largest and
/// the smallest component, rounded, 0 to 255) is below 128.
bool is_dark_color(const QString& color);

/// The palette of the program's dialogs under a theme whose background (PRIMARY_BG_COLOR) is
/// dark: the theme's own colours for windows, fields, buttons, selections and text, in place of
/// the platform's light ones. Nothing for a light theme: its dialogs keep the platform's palette.
std::optional<QPalette> dark_theme_palette(const ThemeVariables& variables);

/// The text of a resource (a theme file, the style template); the empty text when there is none.
QString read_resource_text(const QString& path);

/// Registers the font that the bundle carries (the default family) and returns its family;
/// nothing when the bundle has none or it cannot be registered.
std::optional<QString> add_embedded_font();

/// The table row height for a main font whose line is `line_height` pixels tall.
inline int row_height_for(int line_height) {
    return line_height + 8;
}

} // namespace lw
