// The sixteen colour themes and the style template that their variables fill.
#include "lw/core/base/json.h"
#include "resources/resource_bundle.h"
#include "tests/resources/read_file.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <algorithm>

using namespace lw;

namespace {

// The order counts: `theme_file` compares this list with the keys as the parsed file yields them,
// and its colour loop starts at index 1 because "ICON_THEME", the one value that is no colour,
// comes first.
const QStringList kThemeKeys = {
    "ICON_THEME",         "FOCUS_TEXT_COLOR",   "FOCUS_BG_COLOR",       "FOCUS_BORDER_COLOR",
    "BORDER_COLOR",       "TABLE_TEXT_COLOR",   "TABLE_CROSSOUT_COLOR", "PRIMARY_BG_COLOR",
    "SECONDARY_BG_COLOR", "SELECTION_BG_COLOR", "TOOLBAR_BG_COLOR",     "TOOLBAR_CHECKED_BG_COLOR",
};

// Matched by index with the values in `theme_variables`, so an entry added or moved here needs the
// same change there.
const QStringList kFontKeys = {"FONT_HEADER_FAMILY", "FONT_MAIN_FAMILY", "FONT_HEADER_SIZE",
                               "FONT_MAIN_SIZE", "FONT_SUBTEXT_SIZE"};

// Theme name, its icon theme and the HSL lightness (0 to 255) of its primary background, which
// decides whether the theme counts as dark (below 128).
struct ThemeFacts {
    const char* name;
    const char* icon_theme;
    int lightness;
};
const ThemeFacts kThemes[] = {
    {"light", "light", 255},
    {"very-light", "light", 255},
    {"very-light-dark-focus", "light", 255},
    {"dark", "dark", 32},
    {"very-dark", "dark", 32},
    {"mixed", "mixed", 255},
    {"reddit", "light", 246},
    {"reddit-dark-focus", "light", 246},
    {"desert", "mixed", 255},
    {"beach", "mixed", 176},
    {"terra", "dark", 102},
    {"motel", "mixed", 246},
    {"lime", "light", 254},
    {"resort", "mixed", 255},
    {"purple", "dark", 61},
    {"highlight", "dark", 32},
};

QString read_text(const QString& path) {
    return QString::fromUtf8(test::read_file(path));
}

// The theme's variables in order: the twelve of its file, then five font variables for a
// 10-point main font and a 24-point header font.
QList<std::pair<QString, QString>> theme_variables(const QString& theme) {
    QList<std::pair<QString, QString>> variables;
    const json::Json object =
        json::parse(read_text(QStringLiteral(":/style-") + theme + QStringLiteral(".json")));
    for (const auto& [key, value] : object.items())
        variables.emplace_back(QString::fromStdString(key),
                               QString::fromStdString(value.get<std::string>()));
    const QStringList fonts = {"Noto Sans", "Noto Sans", "24pt", "10pt", "7.5pt"};
    for (qsizetype i = 0; i < kFontKeys.size(); ++i)
        variables.emplace_back(kFontKeys[i], fonts[i]);
    return variables;
}

// Replaces each "$NAME" by plain text search. The leading "$" keeps "$BORDER_COLOR" from matching
// inside "$FOCUS_BORDER_COLOR", and no name may be the start of another, or the shorter one would
// eat into the longer.
QString filled_style_sheet(const QString& theme) {
    QString text = read_text(QStringLiteral(":/style-template.qss"));
    for (const auto& [name, value] : theme_variables(theme))
        text.replace(u'$' + name, value);
    return text;
}

// Reads the theme again on each call. An unknown name gives an empty string, which makes an
// invalid QColor and so matches no real colour.
QString variable(const QString& theme, const QString& name) {
    for (const auto& [key, value] : theme_variables(theme))
        if (key == name)
            return value;
    return {};
}

} // namespace

// The tests go from the raw theme files, through the template's placeholders, to the filled style
// sheet and the palettes that widgets get from it. Only the last two steps touch the application's
// style sheet.
class TestThemes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The ":/" paths that the tests read exist only once the bundle is registered.
    void initTestCase() { register_resource_bundle(); }

    // Qt Test forgets this setting after each test function, so it is made again before every one.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // The style sheet belongs to the whole application, so it is removed even after a failed row
    // and cannot colour the next one.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void theme_file_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("icon_theme");
        QTest::addColumn<int>("lightness");
        for (const ThemeFacts& facts : kThemes)
            QTest::newRow(facts.name) << facts.name << facts.icon_theme << facts.lightness;
    }

    void theme_file() {
        QFETCH(QString, theme);
        QFETCH(QString, icon_theme);
        QFETCH(int, lightness);
        const json::Json object =
            json::parse(read_text(QStringLiteral(":/style-") + theme + QStringLiteral(".json")));
        QStringList keys;
        for (const auto& [key, value] : object.items()) {
            keys << QString::fromStdString(key);
            // Returns before a value that is no string reaches `get<std::string>()` below.
            QVERIFY2(value.is_string(), key.c_str());
        }
        // Checks names, number and order in one go. The lookups by key further down rely on it,
        // since a missing key ends the test here.
        QCOMPARE(keys, kThemeKeys);
        QCOMPARE(QString::fromStdString(object["ICON_THEME"].get<std::string>()), icon_theme);
        static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        for (qsizetype i = 1; i < kThemeKeys.size(); ++i) {
            const auto text =
                QString::fromStdString(object[kThemeKeys[i].toStdString()].get<std::string>());
            QVERIFY2(colour.match(text).hasMatch(), qPrintable(kThemeKeys[i] + u' ' + text));
        }
        // Lightness: the mean of the largest and the smallest component, rounded half to even
        // (246.5 is 246).
        const QColor primary(QString::fromStdString(object["PRIMARY_BG_COLOR"].get<std::string>()));
        const int sum = std::max({primary.red(), primary.green(), primary.blue()}) +
                        std::min({primary.red(), primary.green(), primary.blue()});
        // Adds one only when the half would leave an odd number: a sum of 491 (245.5) gives 245 +
        // 1 = 246, while 493 (246.5) stays 246.
        QCOMPARE(sum / 2 + (sum % 2 == 1 && (sum / 2) % 2 == 1 ? 1 : 0), lightness);
    }

    void no_theme_file_without_its_choice() {
        // Exactly the sixteen themes have files; "auto" stands for one of them.
        QStringList files = QDir(QStringLiteral(":/")).entryList({"style-*.json"}, QDir::Files);
        QStringList expected;
        for (const ThemeFacts& facts : kThemes)
            expected << QStringLiteral("style-%1.json").arg(QLatin1String(facts.name));
        // The table is not in alphabetical order and the comparison heeds order, so both lists are
        // sorted the same way.
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
    }

    void template_uses_only_known_variables() {
        // Captures the longest possible name. A misspelt "$BORDER_COLORX" is thus reported here,
        // whereas filling would replace its known start and leave a stray "X" with no "$" to
        // notice.
        static const QRegularExpression placeholder(
            QStringLiteral(R"(\$([A-Za-z_][A-Za-z0-9_]*))"));
        const QStringList known = kThemeKeys + kFontKeys;
        auto matches = placeholder.globalMatch(read_text(QStringLiteral(":/style-template.qss")));
        int count = 0;
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            QVERIFY2(known.contains(name), qPrintable(name));
            ++count;
        }
        // Without a single placeholder the loop would check nothing and still pass.
        QVERIFY(count > 0);
    }

    // Borrows the rows of `theme_file`; the test fetches only the theme's name from them.
    void filled_style_sheet_parses_data() { theme_file_data(); }

    void filled_style_sheet_parses() {
        // Qt reports a style sheet it cannot parse with a warning, which fails the test.
        QFETCH(QString, theme);
        const QString style = filled_style_sheet(theme);
        // A "$" left over is a variable that nothing filled.
        QVERIFY(!style.contains(u'$'));
        qApp->setStyleSheet(style);
        // Qt parses the application's style sheet when it styles a widget, so a label is polished,
        // without being shown, to bring out any warning.
        QLabel label(QStringLiteral("x"));
        label.setObjectName(QStringLiteral("headerText"));
        label.ensurePolished();
    }

    void styled_colour_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        // Holds the name of a theme variable, not a colour value; `styled_colour` looks the value
        // up in the theme.
        QTest::addColumn<QString>("colour");
        auto rows = [](const char* theme) {
            auto add = [&](const char* kind, const char* name, QPalette::ColorRole role,
                           const char* colour) {
                // The variable is part of the row's name because "footerLabel" and "search" each
                // occur twice per theme, as in "dark footerLabel TABLE_TEXT_COLOR" and "dark
                // footerLabel PRIMARY_BG_COLOR".
                QTest::addRow("%s %s %s", theme, name, colour)
                    << theme << kind << name << int(role) << colour;
            };
            add("label", "headerText", QPalette::WindowText, "FOCUS_TEXT_COLOR");
            add("label", "statsHeaderSubtext", QPalette::WindowText, "FOCUS_TEXT_COLOR");
            add("label", "footerLabel", QPalette::WindowText, "TABLE_TEXT_COLOR");
            add("label", "footerLabel", QPalette::Window, "PRIMARY_BG_COLOR");
            add("status", "statusBar", QPalette::Window, "TOOLBAR_BG_COLOR");
            add("line", "search", QPalette::Text, "TABLE_TEXT_COLOR");
            add("line", "search", QPalette::Base, "PRIMARY_BG_COLOR");
        };
        rows("dark");
        rows("mixed");
        rows("beach");
    }

    void styled_colour() {
        QFETCH(QString, theme);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, colour);
        qApp->setStyleSheet(filled_style_sheet(theme));
        // Inside a window, as in the program: a top-level status bar keeps its own palette.
        QWidget window;
        // The window owns the widget as its parent and deletes it at the end of the test.
        QWidget* widget = nullptr;
        if (kind == u"label")
            widget = new QLabel(&window);
        else if (kind == u"status")
            widget = new QStatusBar(&window);
        else
            widget = new QLineEdit(&window);
        // The name is set before polishing so that rules which select by object name apply.
        widget->setObjectName(name);
        widget->ensurePolished();
        QCOMPARE(widget->palette().color(QPalette::ColorRole(role)),
                 QColor(variable(theme, colour)));
    }
};

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
