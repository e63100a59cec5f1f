/*
 * Checks that the light or dark answer follows the application's palette and that a signal is sent
 * when the answer changes, not on each palette change. The palette is state shared by the whole
 * application, so each test hands it back.
 */
#include "lw/qt/adapters/color_scheme.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

using namespace lw;

namespace {

QPalette dark_palette() {
    QPalette p;
    // Text at 0xee on a window at 0x20: far lighter than its background, which must count as dark.
    p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    return p;
}

} // namespace

class TestColorScheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without this, a test that stopped half-way would leave the dark palette to the next one.
    void cleanup() { QApplication::setPalette(QPalette()); }

    void the_default_palette_is_light() {
        QCOMPARE(ColorScheme::from_application_palette(), ColorScheme::Scheme::Light);
        QVERIFY(!ColorScheme::instance().is_dark());
    }

    void a_dark_palette_is_announced_once() {
        ColorScheme scheme;
        QSignalSpy spy(&scheme, &ColorScheme::scheme_changed);
        QApplication::setPalette(dark_palette());
        QCOMPARE(scheme.scheme(), ColorScheme::Scheme::Dark);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<ColorScheme::Scheme>(), ColorScheme::Scheme::Dark);

        QApplication::setPalette(dark_palette()); // no change of the answer, no signal
        QCOMPARE(spy.count(), 1);

        QApplication::setPalette(QPalette());
        QCOMPARE(scheme.scheme(), ColorScheme::Scheme::Light);
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(TestColorScheme)
#include "tst_color_scheme.moc"
