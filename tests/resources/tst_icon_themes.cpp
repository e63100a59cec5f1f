// The three icon themes: their descriptions, the glyphs each one holds, the look-up by name, the
// glyph colours, and the symbols that the work-item list reads by path.
#include "resources/resource_bundle.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSettings>
#include <QSvgRenderer>
#include <QTest>
#include <QXmlStreamReader>

using namespace lw;

namespace {

// Each name is used in three ways: as a directory under ":/icons", as the name given to QIcon, and
// as the Name entry expected in the theme's index.theme.
const QStringList kThemes = {"dark", "light", "mixed"};

// Glyphs looked up by name, in every theme (tool-next is in "dark" and "light" only).
const QStringList kNamedGlyphs = {
    "conn-online",
    "conn-offline",
    "conn-unknown",
    "tool-add",
    "tool-add-prefilled",
    "tool-rename",
    "tool-delete",
    "tool-back",
    "tool-forward",
    "tool-start-item",
    "tool-complete-item",
    "tool-restore-item",
    "tool-add-pomodoro",
    "tool-remove-pomodoro",
    "tool-filter-on",
    "tool-filter-off",
    "tool-void",
    "tool-interruption",
    "tool-finish-tracking",
    "tool-focus-next",
    "tool-focus-complete",
    "tool-no-sound",
    "tool-show-timer-only",
    "tool-show-all",
    "tool-left-close",
    "tool-left-open",
    "tool-pin",
    "tool-settings",
    "tool-teams",
    "tool-search",
    "tool-next",
};

// Symbols that the work-item list reads by path; filled, not looked up by name.
const QStringList kPomodoroSymbols = {
    "pomodoro-new-planned",      "pomodoro-new-unplanned",
    "pomodoro-running-planned",  "pomodoro-running-unplanned",
    "pomodoro-finished-planned", "pomodoro-finished-unplanned",
    "pomodoro-voided",
};

// In "mixed" these sit on the dark focus pane, the dark tool bars and checked buttons.
const QSet<QString> kWhiteInMixed = {
    "conn-online",         "conn-unknown",         "tool-filter-on",    "tool-finish-tracking",
    "tool-focus-complete", "tool-focus-next",      "tool-interruption", "tool-left-close",
    "tool-left-open",      "tool-no-sound",        "tool-pin",          "tool-settings",
    "tool-show-all",       "tool-show-timer-only", "tool-teams",        "tool-void",
};

// The one place that knows which glyph a theme lacks. The data functions use it to leave the glyph
// out, while look_up_by_name() uses it to expect an empty icon. A new exception belongs here, so
// that all of them agree.
bool in_theme(const QString& theme, const QString& name) {
    return !(theme == u"mixed" && name == u"tool-next");
}

// For example, "dark" and "tool-add" give ":/icons/dark/24x24/tool-add.svg".
QString glyph_path(const QString& theme, const QString& name) {
    return QStringLiteral(":/icons/%1/24x24/%2.svg").arg(theme, name);
}

// The mean colour of the opaque part of a drawing.
QColor ink(QSvgRenderer& renderer) {
    // Draws at four times the default size, so a 24x24 glyph becomes 96x96 and its thin lines get
    // pixels that are fully covered. The format is not premultiplied, so the channels read below
    // are the plain colour.
    QImage image(renderer.defaultSize() * 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        renderer.render(&painter);
    }
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Leaves out the half-transparent pixels that antialiasing puts along the edges; only
            // nearly opaque ones count.
            if (qAlpha(line[x]) < 250)
                continue;
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            ++n;
        }
    }
    // Nothing opaque was drawn: returns an invalid colour instead of dividing by zero.
    if (n == 0)
        return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Compares channel by channel, limits included. White with tolerance 10 accepts 245 to 255 in each
// of red, green and blue.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Returns an attribute of the first element, which is the root, skipping any prolog or comments
// before it. A missing attribute gives an empty string, which is a valid expectation here, so an
// unreadable file returns a distinct text instead.
QString root_attribute(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    return xml.attributes().value(name).toString();
}

} // namespace

class TestIconThemes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        register_resource_bundle();
        // Only the bundle: no system theme may answer for a glyph that the bundle lacks.
        QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
        // The fallback paths are a second place where QIcon looks for names that the theme lacks,
        // so they are emptied as well.
        QIcon::setFallbackSearchPaths({});
    }

    // Set before every row, since Qt Test drops the pattern when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void theme_description_data() {
        QTest::addColumn<QString>("theme");
        for (const QString& theme : kThemes)
            QTest::newRow(qPrintable(theme)) << theme;
    }

    void theme_description() {
        QFETCH(QString, theme);
        QSettings index(QStringLiteral(":/icons/%1/index.theme").arg(theme), QSettings::IniFormat);
        QCOMPARE(index.status(), QSettings::NoError);
        QCOMPARE(index.value("Icon Theme/Name").toString(), theme);
        // QSettings addresses an entry as "group/key", so this is the Inherits line under [Icon
        // Theme].
        QCOMPARE(index.value("Icon Theme/Inherits").toString(), QStringLiteral("hicolor"));
        QCOMPARE(index.value("Icon Theme/Directories").toString(), QStringLiteral("24x24"));
        QCOMPARE(index.value("24x24/Size").toInt(), 24);
    }

    // Qt Test finds the rows by function name, so this forwards to the shared list with one row
    // per theme.
    void theme_holds_exactly_its_glyphs_data() { theme_description_data(); }

    void theme_holds_exactly_its_glyphs() {
        QFETCH(QString, theme);
        QStringList expected = kPomodoroSymbols;
        expected << QStringLiteral("workitem-unplanned");
        for (const QString& name : kNamedGlyphs)
            if (in_theme(theme, name))
                expected << name;
        QStringList found;
        QDirIterator it(QStringLiteral(":/icons/%1/24x24").arg(theme), QDir::Files);
        // Cuts the path down to the glyph's name: ".../tool-add.svg" becomes "tool-add.svg" and
        // then, without its last four characters, "tool-add".
        while (it.hasNext())
            found << it.next().section(u'/', -1).chopped(4);
        // The comparison depends on order and the directory's order is not fixed, so both lists
        // are sorted. Equality reports a surplus file as well as a missing one.
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
    }

    void look_up_by_name_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("name");
        for (const QString& theme : kThemes)
            for (const QString& name : kNamedGlyphs)
                QTest::addRow("%s %s", qPrintable(theme), qPrintable(name)) << theme << name;
    }

    void look_up_by_name() {
        QFETCH(QString, theme);
        QFETCH(QString, name);
        // The theme name is global to the process, so each row sets its own before looking up the
        // icon.
        QIcon::setThemeName(theme);
        const QIcon icon = QIcon::fromTheme(name);
        if (!in_theme(theme, name)) {
            // The inherited "hicolor" theme is not in the bundle: the icon stays empty.
            QVERIFY(icon.isNull());
            return;
        }
        QVERIFY(!icon.isNull());
        // Asks for twice the theme's 24 pixels, so the glyph has to be scaled up from the SVG.
        const QImage pixmap = icon.pixmap(48).toImage();
        QCOMPARE(pixmap.size(), QSize(48, 48));
        QVERIFY2(pixmap != QImage(48, 48, pixmap.format()), "nothing drawn");
    }

    void glyph_colour_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("tolerance");
        const QColor white(255, 255, 255), black(0, 0, 0);
        for (const QString& theme : kThemes) {
            QStringList names = kNamedGlyphs + kPomodoroSymbols;
            names << QStringLiteral("workitem-unplanned");
            for (const QString& name : names) {
                if (!in_theme(theme, name))
                    continue;
                // Starts from the theme's default colour, then applies the exceptions in order. In
                // "mixed", "tool-void" turns white while "tool-add" stays black; "conn-offline" is
                // red in all three themes.
                QColor colour = theme == u"dark" ? white : black;
                int tolerance = theme == u"dark" ? 10 : 40; // black or near-black
                if (theme == u"mixed" && kWhiteInMixed.contains(name)) {
                    colour = white;
                    tolerance = 10;
                } else if (name == u"conn-offline") {
                    colour = QColor(224, 48, 30); // red in every theme
                    tolerance = 40;
                } else if (name == u"tool-next") {
                    // The hexadecimal values are RGB: green 224 for the dark theme and green 100
                    // for the light one. "mixed" never gets here, as in_theme() has skipped it.
                    colour = theme == u"dark" ? QColor(0x00e000) : QColor(0x006400);
                    tolerance = 10;
                }
                QTest::addRow("%s %s", qPrintable(theme), qPrintable(name))
                    << glyph_path(theme, name) << colour << tolerance;
            }
        }
    }

    void glyph_colour() {
        QFETCH(QString, path);
        QFETCH(QColor, colour);
        QFETCH(int, tolerance);
        QSvgRenderer renderer(path);
        const QColor drawn = ink(renderer);
        // Has to come before the colour check: an invalid QColor reads as 0, 0, 0 and would pass
        // for a black glyph.
        QVERIFY2(drawn.isValid(), "nothing opaque drawn");
        QVERIFY2(near(drawn, colour, tolerance), qPrintable(drawn.name()));
    }

    void glyph_geometry_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QRectF>("view_box");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("root_fill");
        for (const QString& theme : kThemes) {
            const QString fill = theme == u"dark" ? QStringLiteral("white") : QString();
            for (const QString& name : kNamedGlyphs)
                if (in_theme(theme, name))
                    QTest::addRow("%s %s", qPrintable(theme), qPrintable(name))
                        << glyph_path(theme, name) << QRectF(0, 0, 24, 24) << QSize(24, 24)
                        << QStringLiteral("none");
            for (const QString& name : kPomodoroSymbols) {
                // The voided symbol is a quarter as wide as the others but has the same scale: 240
                // units on 12 pixels and 960 on 48 are both 20 units per pixel.
                const bool tick = name == u"pomodoro-voided";
                QTest::addRow("%s %s", qPrintable(theme), qPrintable(name))
                    << glyph_path(theme, name)
                    << (tick ? QRectF(0, -960, 240, 960) : QRectF(0, -960, 960, 960))
                    << (tick ? QSize(12, 48) : QSize(48, 48)) << fill;
            }
            QTest::addRow("%s workitem-unplanned", qPrintable(theme))
                << glyph_path(theme, QStringLiteral("workitem-unplanned"))
                << QRectF(0, -960, 960, 960) << QSize(24, 24) << fill;
        }
    }

    void glyph_geometry() {
        QFETCH(QString, path);
        QFETCH(QRectF, view_box);
        QFETCH(QSize, size);
        QFETCH(QString, root_fill);
        QSvgRenderer renderer(path);
        QCOMPARE(renderer.viewBoxF(), view_box);
        QCOMPARE(renderer.defaultSize(), size);
        // The filled symbols take their colour from the root element: white in "dark", the
        // default black elsewhere. The line glyphs set no fill there but "none".
        QCOMPARE(root_attribute(path, QStringLiteral("fill")), root_fill);
    }

    void interruption_tick_is_the_slanted_wedge_data() { theme_description_data(); }

    void interruption_tick_is_the_slanted_wedge() {
        QFETCH(QString, theme);
        QFile file(glyph_path(theme, QStringLiteral("pomodoro-voided")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList paths;
        // Records every element except the root, so any added shape makes the list longer and
        // fails the comparison.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() != u"svg")
                paths << xml.name().toString() + u' ' + xml.attributes().value("d").toString();
        // The outline runs from (100,-600) to (110,-600), then to (150,-800), back to (90,-800),
        // and closes: 10 units wide at the bottom and 60 at the top, leaning right.
        QCOMPARE(paths, QStringList{"path m 100,-600 h 10 l 40,-200 H 90 Z"});
    }

    void bubble_arrow_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("points_up");
        QTest::newRow("up") << ":/icons/triangle-up.svg" << true;
        QTest::newRow("down") << ":/icons/triangle-down.svg" << false;
    }

    void bubble_arrow() {
        QFETCH(QString, path);
        QFETCH(bool, points_up);
        QSvgRenderer renderer(path);
        QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 5.291667, 3.96875));
        QVERIFY(near(ink(renderer), QColor(0x3366cc), 4)); // the bubble's own blue
        // The base is the wide edge: at the bottom of the up arrow, at the top of the down one.
        QImage image(200, 150, QImage::Format_ARGB32);
        // The 200x150 image has the 4:3 shape of the view box, so the arrow is not distorted.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.render(&painter);
        }
        // Counts the pixels in row y that are more than half opaque.
        auto width_at = [&](int y) {
            int n = 0;
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 128;
            return n;
        };
        // Row 10 lies near the top and row 140 near the bottom of the 150 rows. An empty drawing
        // would also compare as false, like the down arrow, but the colour check above rules that
        // out.
        QCOMPARE(width_at(140) > width_at(10), points_up);
    }
};

QTEST_MAIN(TestIconThemes)
#include "tst_icon_themes.moc"
