/*
 * Checks the fitting of windows into the screen from two sides. The table-driven rows call
 * fit_within() on plain rectangles, so the expected result is pure arithmetic and does not depend
 * on the machine. The window tests show real widgets and compare their frames with the primary
 * screen; they rely on keep_windows_on_screen(), called once before them, and do not call the
 * adapter again. The last test covers a maximised window and a popup menu, which must come through
 * unchanged.
 */
#include "lw/qt/adapters/screen_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace lw;

class TestScreenFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the test functions, so the windows shown later in this process are covered by
    // it.
    void initTestCase() { keep_windows_on_screen(); }

    void a_frame_is_fitted_into_the_available_area_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        const QRect screen(0, 0, 1024, 600);
        QTest::newRow("inside stays") << QRect(100, 50, 400, 300) << screen
                                      << QRect(100, 50, 400, 300);
        // The main window at a font of 192 dpi: larger than the screen, above and left of it.
        QTest::newRow("larger, off the top-left")
            << QRect(-186, -160, 1400, 1000) << screen << QRect(0, 0, 1024, 600);
        // Both sides exceed 1024x600, so the size is cut to the area and (0, 0) is the one place
        // left for it.
        QTest::newRow("larger, off the bottom-right")
            << QRect(300, 200, 2000, 1400) << screen << QRect(0, 0, 1024, 600);
        // The right edge would be at 900 + 300 = 1200, past 1024, so x becomes 1024 - 300 = 724
        // and the size is kept.
        QTest::newRow("off the right") << QRect(900, 100, 300, 200) << screen
                                       << QRect(724, 100, 300, 200);
        // The same on the other axis: 500 + 200 = 700 exceeds 600, so y becomes 600 - 200 = 400.
        QTest::newRow("off the bottom") << QRect(10, 500, 300, 200) << screen
                                        << QRect(10, 400, 300, 200);
        QTest::newRow("title bar above the top") << QRect(10, -20, 300, 200) << screen
                                                 << QRect(10, 0, 300, 200);
        // The axes are fitted independently: the width is cut and x set to 0, while y and the
        // height stay.
        QTest::newRow("wider only") << QRect(-50, 100, 1100, 200) << screen
                                    << QRect(0, 100, 1024, 200);
        // A panel along the top and one on the left: the area starts past them.
        QTest::newRow("panels") << QRect(0, 0, 1400, 1000) << QRect(48, 32, 976, 568)
                                << QRect(48, 32, 976, 568);
        // The area need not start at zero: x rises from 900 to its left edge, 1024.
        QTest::newRow("second screen") << QRect(900, 100, 300, 200)
                                       << QRect(1024, 0, 1280, 800)
                                       << QRect(1024, 100, 300, 200);
    }
    void a_frame_is_fitted_into_the_available_area() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(fit_within(frame, available), fitted);
    }

    /// Every kind of top-level window, at a size and place that a large font or a restored
    /// size gives it, opens on the screen.
    void a_window_opens_within_the_screen_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("main window") << 0;
        QTest::newRow("dialog with a large minimum") << 1;
        QTest::newRow("dialog whose contents need more than the screen") << 2;
    }
    void a_window_opens_within_the_screen() {
        QFETCH(int, kind);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        std::unique_ptr<QWidget> window;
        if (kind == 0) {
            window = std::make_unique<QMainWindow>();
            window->resize(room.size() * 2);
            window->move(-186, -160);
        } else if (kind == 1) {
            window = std::make_unique<QDialog>();
            // The minimum exceeds the screen, so the test passes only if the window may become
            // smaller than its own minimum.
            window->setMinimumSize(room.size() + QSize(600, 500));
            window->move(room.center());
        } else {
            window = std::make_unique<QDialog>();
            auto* layout = new QVBoxLayout(window.get());
            auto* big = new QLabel(QStringLiteral("Next >>"));
            // Here the minimum belongs to the label and reaches the dialog through its layout.
            big->setMinimumSize(room.size() + QSize(200, 200));
            layout->addWidget(big);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(room.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
    }

    void menus_and_maximised_windows_are_left_alone() {
        QWidget maximised;
        maximised.resize(300, 200);
        maximised.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&maximised));
        QVERIFY(maximised.isMaximized());
        QMenu menu;
        menu.addAction(QStringLiteral("Item"));
        // Far wider than a usual screen; a menu that was fitted like other windows would lose this
        // value.
        menu.setMinimumWidth(5000);
        menu.popup(QPoint(0, 0));
        QCOMPARE(menu.minimumWidth(), 5000);
        menu.close();
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"
