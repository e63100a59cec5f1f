// The focus header's picture and gradient helpers: the scaled size, the preset lookup and the
// cache of the scaled picture.

#include "lw/qt/focus/header_background.h"

#include <QApplication>
#include <QTest>

using namespace lw;

class TestHeaderBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scaled_picture_size_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("400 x 100 on 600") << QSize(400, 100) << 600 << QSize(600, 150);
        // The height keeps the picture's ratio: 2 * 100 / 3 is 66.67, cut to 66 and not rounded to
        // 67.
        QTest::newRow("3 x 2 on 100: 66.67 truncated") << QSize(3, 2) << 100 << QSize(100, 66);
        QTest::newRow("narrower pane") << QSize(1000, 500) << 300 << QSize(300, 150);
        // A picture without a width has no ratio to scale by. The result is a default QSize, which
        // is invalid (-1 x -1) and differs from QSize(0, 0).
        QTest::newRow("no picture") << QSize(0, 0) << 300 << QSize();
    }
    void scaled_picture_size() {
        QFETCH(QSize, picture);
        QFETCH(int, width);
        QFETCH(QSize, expected);
        // The lw:: is needed: inside the class the bare name would find the test slot of the same
        // name.
        QCOMPARE(lw::scaled_picture_size(picture, width), expected);
    }

    void gradient_preset_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("StarWine") << "StarWine" << int(QGradient::StarWine);
        QTest::newRow("WarmFlame, the first") << "WarmFlame" << int(QGradient::WarmFlame);
        QTest::newRow("unknown") << "NoSuchGradient" << -1;
        QTest::newRow("lower case") << "starwine" << -1;
        QTest::newRow("empty") << "" << -1;
        // NumPresets is an enumerator of QGradient::Preset but no gradient, so a lookup by
        // enumerator name has to leave it out.
        QTest::newRow("the count of presets") << "NumPresets" << -1;
    }
    void gradient_preset() {
        QFETCH(QString, name);
        QFETCH(int, expected);
        const auto preset = lw::gradient_preset(name);
        // -1 stands for "no preset"; no real preset has that value.
        QCOMPARE(preset ? int(*preset) : -1, expected);
    }

    void the_scaled_picture_is_made_once_per_picture_and_width() {
        QPixmap picture(400, 100);
        picture.fill(Qt::red);
        ScaledPictureCache cache;
        // Copies of a pixmap share its cacheKey() and a newly scaled one gets another, so an equal
        // key shows that the cached picture was handed out again.
        const qint64 first = cache.scaled(picture, 600).cacheKey();
        QCOMPARE(cache.scaled(picture, 600).size(), QSize(600, 150));
        QCOMPARE(cache.scaled(picture, 600).cacheKey(), first);

        QCOMPARE(cache.scaled(picture, 200).size(), QSize(200, 50));
        QVERIFY(cache.scaled(picture, 200).cacheKey() != first);

        // The width stays at 200 and only the picture changes, so a cache that looked at the width
        // alone would return the red 200 x 50 one. Size and colour both rule that out.
        QPixmap other(100, 100); // a picture loaded anew
        other.fill(Qt::blue);
        QCOMPARE(cache.scaled(other, 200).size(), QSize(200, 200));
        QCOMPARE(cache.scaled(other, 200).toImage().pixelColor(5, 5), QColor(Qt::blue));
        // After clear() the same request must still work, with the picture scaled afresh.
        cache.clear();
        QCOMPARE(cache.scaled(other, 200).size(), QSize(200, 200));
    }
};

QTEST_MAIN(TestHeaderBackground)
#include "tst_header_background.moc"
