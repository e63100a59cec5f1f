#pragma once

// For tests that look at painted text: the font the program brings, in place of whatever the
// machine's fontconfig picks. Glyph shapes, and so which rows of an image a line of text covers
// in full colour, differ between families (a machine with DejaVu alone draws other bands than
// one with more fonts). The test links `lw_resources`, which holds the font.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QTest>

namespace lw::test {

/// Registers ":/NotoSans.ttf" and makes it the application font at `point_size`, as the program
/// does at start. Fails the current test when the bundle holds no usable font.
/// The font is registered once per process; later calls only set it again.
inline bool use_bundled_font(int point_size = 10) {
    static const QStringList families = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/NotoSans.ttf"));
        return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    }();
    if (families.isEmpty()) {
        QTest::qFail("the bundle's font :/NotoSans.ttf cannot be loaded", __FILE__, __LINE__);
        return false;
    }
    QFont font(families.first(), point_size);
    // No fallback to a font of the machine for any glyph the test draws.
    font.setStyleStrategy(QFont::NoFontMerging);
    QApplication::setFont(font);
    return true;
}

} // namespace lw::test
