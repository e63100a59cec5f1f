#include "lw/qt/adapters/info_overlay.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>
#include <QtTest>

using namespace lw;

class TestInfoOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_installed_bubble_gets_every_argument() {
        QWidget parent;
        QStringList calls;
        bool closed = false;
        const InfoOverlayFn previous =
            set_info_overlay([&](QWidget* p, const QString& text, QPoint at, const QString& icon,
                                 int duration, std::function<void()> on_close) {
                QCOMPARE(p, &parent);
                calls << QStringLiteral("%1 at %2,%3 %4 %5s")
                             .arg(text)
                             .arg(at.x())
                             .arg(at.y())
                             .arg(icon)
                             .arg(duration);
                on_close();
            });
        show_info_overlay(&parent, QStringLiteral("Hello"), QPoint(3, 4),
                          QStringLiteral(":/icons/info.png"), 5, [&] { closed = true; });
        set_info_overlay(previous);
        QCOMPARE(calls, QStringList{QStringLiteral("Hello at 3,4 :/icons/info.png 5s")});
        QVERIFY(closed);
    }

    void without_one_the_text_shows_as_a_tool_tip() {
        QWidget parent;
        parent.show();
        show_info_overlay(&parent, QStringLiteral("You can re-enable toolbar"), QPoint(50, 50));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("You can re-enable toolbar"));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestInfoOverlay)
#include "tst_info_overlay.moc"
