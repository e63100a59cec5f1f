#pragma once

#include <QList>
#include <QString>

namespace lw::test {

/// Names that a user, a CSV file or a GitHub issue can bring in and that a widget which guesses
/// or reads markup would not show as typed: HTML, an image that makes Qt open a file, Markdown,
/// entities, a lone angle bracket and a mnemonic ampersand. Every place that shows outside
/// text shows each of them exactly as it stands.
struct HostileName {
    const char* tag;
    QString name;
};

inline QList<HostileName> hostile_names() {
    return {
        {"bold", QStringLiteral("<b>x</b>")},
        {"image", QStringLiteral("Plan <img src=\"/nonexistent/larkwell-probe\"> trip")},
        {"markdown image", QStringLiteral("![x](/nonexistent/larkwell-probe)")},
        {"markdown strong", QStringLiteral("**x**")},
        {"markdown link", QStringLiteral("[a](http://x)")},
        {"ampersand", QStringLiteral("a & b")},
        {"entity", QStringLiteral("&amp;")},
        {"lone bracket", QStringLiteral("a < b")},
        {"mnemonic", QStringLiteral("R&D")},
    };
}

} // namespace lw::test
