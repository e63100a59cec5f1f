/*
 * Turns the chosen theme and the font settings into an ordered list of name and value pairs, then
 * uses that list to fill the style template and to build a palette for dark themes.
 * read_theme_variables loads the theme's JSON resource and passes its text to theme_variables_of;
 * fill_style_template and dark_theme_palette both work on the resulting list. Nothing is cached
 * here, so a changed setting shows only once the variables are read again. An unusable theme or
 * main font size raises a ValueError, while a font that cannot be registered just gives no result.
 */
#include "lw/desktop/application/theme.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/base/text.h"
#include "lw/core/settings/abstract_settings.h"

#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QResource>

#include <algorithm>
#include <cmath>

namespace lw {

QString theme_value(const ThemeVariables& variables, const QString& name) {
    // The first match wins. Theme members precede the font entries, so a theme member named
    // FONT_MAIN_SIZE would hide the one made from the settings.
    for (const auto& [key, value] : variables)
        if (key == name)
            return value;
    return {};
}

QString subtext_size(const QString& main_size) {
    bool ok = false;
    // The conversion uses the C locale whatever the user's language is: "10.5" is a number, "10,5"
    // is not.
    const double size = main_size.toDouble(&ok);
    if (!ok)
        throw ValueError(
            QStringLiteral("The setting Application.font_main_size is not a number: %1")
                .arg(main_size));
    return text::float_repr(size * 0.75) + QStringLiteral("pt");
}

ThemeVariables theme_variables_of(const QString& theme_json, const QString& header_family,
                                  const QString& main_family, const QString& header_size,
                                  const QString& main_size) {
    const json::Json object = json::parse(theme_json);
    if (!object.is_object())
        throw ValueError(QStringLiteral("A theme file is not a JSON object"));
    ThemeVariables variables;
    for (const auto& [key, value] : object.items()) {
        // Numbers and null are refused, not converted: a theme has to write "12", not 12.
        if (!value.is_string())
            throw ValueError(
                QStringLiteral("The theme value %1 is not a text").arg(json::from_utf8(key)));
        variables.append({json::from_utf8(key), json::to_qstring(value)});
    }
    // The settings hold bare sizes and the unit is added here ("11" becomes "11pt"), so the style
    // template must not add its own.
    variables.append({QStringLiteral("FONT_HEADER_FAMILY"), header_family});
    variables.append({QStringLiteral("FONT_MAIN_FAMILY"), main_family});
    variables.append({QStringLiteral("FONT_HEADER_SIZE"), header_size + QStringLiteral("pt")});
    variables.append({QStringLiteral("FONT_MAIN_SIZE"), main_size + QStringLiteral("pt")});
    variables.append({QStringLiteral("FONT_SUBTEXT_SIZE"), subtext_size(main_size)});
    return variables;
}

ThemeVariables read_theme_variables(const AbstractSettings& settings) {
    const QString theme = settings.get_theme();
    const QString file = QStringLiteral(":/style-") + theme + QStringLiteral(".json");
    // Checked before reading because read_resource_text gives the empty text for a missing file,
    // and the parse error that follows would not name the setting at fault.
    if (!QFile::exists(file))
        throw ValueError(
            QStringLiteral("The setting Application.theme is not a known theme: \"%1\"")
                .arg(text::excerpt(theme)));
    const QString text = read_resource_text(file);
    return theme_variables_of(text, settings.get(QStringLiteral("Application.font_header_family")),
                              settings.get(QStringLiteral("Application.font_main_family")),
                              settings.get(QStringLiteral("Application.font_header_size")),
                              settings.get(QStringLiteral("Application.font_main_size")));
}

QString fill_style_template(QString style_template, const ThemeVariables& variables) {
    // Order matters: a name that begins another name must come after the longer one. With BG ahead
    // of BG_DARK, "$BG_DARK" would turn into BG's value followed by "_DARK". A value that itself
    // contains a later variable's placeholder is expanded too.
    for (const auto& [name, value] : variables)
        style_template.replace(u'$' + name, value);
    return style_template;
}

bool is_dark_color(const QString& color) {
    // A text that is no colour gives an invalid QColor whose components are 0, so it counts as
    // dark; dark_theme_palette therefore tests for the empty text first.
    const QColor c = QColor::fromString(color);
    const int high = std::max({c.red(), c.green(), c.blue()});
    const int low = std::min({c.red(), c.green(), c.blue()});
    // Dividing by 2.0 keeps the half for the rounding: #7f8080 has 128 and 127, mean 127.5,
    // lightness 128, so it is not dark. Integer division would give 127 and the opposite answer.
    const int lightness = int(std::lround((high + low) / 2.0));
    return lightness < 128;
}

std::optional<QPalette> dark_theme_palette(const ThemeVariables& variables) {
    const QString background = theme_value(variables, QStringLiteral("PRIMARY_BG_COLOR"));
    if (background.isEmpty() || !is_dark_color(background))
        return std::nullopt;
    // A colour that the theme lacks or that cannot be read falls back to the background, so no
    // invalid colour comes from a missing member.
    const auto color = [&variables, &background](const char* name) {
        const QColor value = QColor::fromString(theme_value(variables, QString::fromLatin1(name)));
        return value.isValid() ? value : QColor::fromString(background);
    };
    const QColor base = QColor::fromString(background);
    const QColor window = color("SECONDARY_BG_COLOR");
    const QColor button = color("TOOLBAR_BG_COLOR");
    const QColor text = color("TABLE_TEXT_COLOR");
    const QColor bright = color("FOCUS_TEXT_COLOR");
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window. The three bevel shades derive from the button colour: lighter(160) multiplies
    // its brightness by 1.6, darker(160) divides it by 1.6.
    QPalette palette(text, button, button.lighter(160), button.darker(160), button.lighter(120),
                     text, bright, base, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Highlight, color("SELECTION_BG_COLOR"));
    palette.setColor(QPalette::HighlightedText, bright);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, bright);
    // Halfway between the text and the window: readable, and plainly not enabled.
    const QColor dim =
        QColor::fromRgb((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                        (text.blue() + window.blue()) / 2);
    // Text #e0e0e0 on window #202020 gives #808080, as (224 + 32) / 2 is 128.
    palette.setColor(QPalette::PlaceholderText, dim);
    // Has to follow the calls above: setColor without a group writes all groups and would
    // overwrite these disabled colours.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, dim);
    return palette;
}

QString read_resource_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The font is read in place: copying it out of the bundle costs more than registering it.
std::optional<QString> add_embedded_font() {
    const QResource font(QStringLiteral(":/NotoSans.ttf"));
    if (!font.isValid())
        return std::nullopt;
    // fromRawData does not copy, so the bytes must outlive the registration; they belong to the
    // resource data, not to the local QResource. A compressed resource has no usable bytes in
    // place and is unpacked into an array of its own.
    const QByteArray data =
        font.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()), font.size())
            : font.uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
        return std::nullopt;
    return QFontDatabase::applicationFontFamilies(id).first();
}

} // namespace lw
