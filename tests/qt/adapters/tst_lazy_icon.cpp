/*
 * Checks icons whose picture is loaded or made only when something asks for it. The tests put the
 * order of events to use: they create or delete the file around the first use, or count calls to a
 * maker function or a base style, and so tell when the work happened and how often. Other tests
 * compare the lazy icon with a plain QIcon of the same file, and check that an icon without a
 * usable picture is null.
 */
#include "lw/qt/adapters/lazy_icon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace lw;

namespace {

void write_png(const QString& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

/// Fusion, counting the standard icons it is asked for.
class CountingStyle : public QProxyStyle {
public:
    // Naming the base style keeps the pictures independent of the desktop's own style; QProxyStyle
    // takes ownership of the created one.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        ++asked;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    // Mutable because standardIcon is const and still has to count.
    mutable int asked = 0;
};

// Brings pictures to one size and pixel format, since QImage finds images of different formats
// unequal even when they look the same.
QImage drawn(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestLazyIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The file is read at the first use, not when the icon is made, and only then.
    void reads_the_file_at_first_use_and_keeps_it() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        // No file exists yet, so an icon that read it here would stay empty and fail the size
        // check below.
        const QIcon icon = lazy_file_icon(path);
        const QIcon copy = icon;
        write_png(path, QSize(64, 64), Qt::red);

        QCOMPARE(copy.availableSizes(), QList<QSize>{QSize(64, 64)});
        QVERIFY(QFile::remove(path));
        // The copy made before the first use shares the image that it read.
        QVERIFY(!icon.isNull());
        const QImage drawn = icon.pixmap(QSize(16, 16)).toImage();
        QCOMPARE(drawn.size(), QSize(16, 16));
        QCOMPARE(drawn.pixelColor(8, 8), QColor(Qt::red));
    }

    void draws_like_the_icon_of_the_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        write_png(path, QSize(32, 32), Qt::blue);
        const QIcon lazy = lazy_file_icon(path);
        const QIcon direct(path);
        // QIcon does not enlarge a pixmap, so a 100x100 request on the 32x32 file also tests that
        // the lazy icon keeps this limit.
        QCOMPARE(lazy.actualSize(QSize(100, 100)), direct.actualSize(QSize(100, 100)));
        // At ratio 2.0 a 24x24 request asks for 48x48 device pixels, more than the 32x32 source
        // holds.
        QCOMPARE(lazy.pixmap(QSize(24, 24), 2.0).toImage(),
                 direct.pixmap(QSize(24, 24), 2.0).toImage());
        QImage painted(QSize(20, 20), QImage::Format_ARGB32);
        // A new QImage has undefined pixels; after this fill, blue in the middle can only come
        // from the icon.
        painted.fill(Qt::transparent);
        {
            // The inner scope ends the painting before the pixel is read.
            QPainter painter(&painted);
            lazy.paint(&painter, painted.rect());
        }
        QCOMPARE(painted.pixelColor(10, 10), QColor(Qt::blue));
    }

    void a_missing_file_gives_an_empty_icon() {
        QTemporaryDir dir;
        const QIcon icon = lazy_file_icon(dir.filePath(QStringLiteral("none.png")));
        // Asked first, with no earlier use, isNull itself has to try the file.
        QVERIFY(icon.isNull());
        QVERIFY(icon.availableSizes().isEmpty());
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
    }

    void the_program_image_from_the_bundle() {
        const QIcon icon = lazy_file_icon(QStringLiteral(":/larkwell.png"));
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(1024, 1024)});
        QCOMPARE(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
    }

    // A made icon: built at the first use that needs a picture, once, and shared by copies.
    void makes_the_icon_at_first_use_once() {
        // The maker captures this by reference, so the counter is declared before the icons and
        // outlives them.
        int made = 0;
        const QIcon icon = lazy_icon([&made] {
            ++made;
            QPixmap red(16, 16);
            red.fill(Qt::red);
            return QIcon(red);
        });
        const QIcon copy = icon;
        QCOMPARE(made, 0);
        QCOMPARE(copy.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // Two pixmaps and a null check, spread over the icon and its copy, add up to one call of
        // the maker.
        QCOMPARE(made, 1);
    }

    void a_made_null_icon_is_null() {
        // Whether the icon is null depends on what the maker returns, so isNull has to run it.
        QVERIFY(lazy_icon([] { return QIcon(); }).isNull());
    }

    // Whether the file is an image is told by its header, whatever its format or name.
    void is_null_only_for_a_file_that_is_no_image_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format"); // empty: not an image
        QTest::addColumn<bool>("null");
        QTest::newRow("png") << "logo.png" << QByteArray("PNG") << false;
        QTest::newRow("jpeg, read by a plugin") << "logo.jpg" << QByteArray("JPG") << false;
        QTest::newRow("jpeg named .png") << "logo.png" << QByteArray("JPG") << false;
        QTest::newRow("png named .jpg") << "logo.jpg" << QByteArray("PNG") << false;
        QTest::newRow("text named .png") << "logo.png" << QByteArray() << true;
    }
    void is_null_only_for_a_file_that_is_no_image() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, null);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (format.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image\n");
        } else {
            QImage image(QSize(8, 8), QImage::Format_RGB32);
            image.fill(Qt::green);
            // The explicit format overrides the file's extension, which is how a JPEG gets the
            // name logo.png.
            QVERIFY(image.save(path, format.constData()));
        }
        // The file is read only now, so the temporary directory must still exist at this point.
        QCOMPARE(lazy_file_icon(path).isNull(), null);
    }

    // The bars' extension icons are the base style's pictures, asked of it when first drawn; the
    // other standard icons are the base style's at once.
    void extension_icons_are_made_when_drawn_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("direction");
        QTest::newRow("horizontal")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::LeftToRight);
        // The direction travels in the style option, so the picture made later must still follow
        // the one given at the request.
        QTest::newRow("horizontal, right to left")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::RightToLeft);
        QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton)
                                  << int(Qt::LeftToRight);
    }
    void extension_icons_are_made_when_drawn() {
        QFETCH(int, which);
        QFETCH(int, direction);
        const auto pixmap = QStyle::StandardPixmap(which);
        QStyleOption option;
        option.direction = Qt::LayoutDirection(direction);
        auto* base = new CountingStyle;
        const std::unique_ptr<QStyle> style(lazy_extension_icon_style(base));

        const QIcon icon = style->standardIcon(pixmap, &option, nullptr);
        QCOMPARE(base->asked, 0);
        // A separate style makes the expected picture, so base's count stays at 0 until the lazy
        // icon is drawn.
        const QImage expected = drawn(CountingStyle().standardIcon(pixmap, &option, nullptr));
        // Two null images would compare equal, so this keeps the next check from passing on
        // nothing.
        QVERIFY(!expected.isNull());
        QCOMPARE(drawn(icon), expected);
        QCOMPARE(base->asked, 1);

        // The returned icon is dropped without being drawn, yet the count rises from 1 to 2: this
        // one is not deferred.
        style->standardIcon(QStyle::SP_DialogOkButton, &option, nullptr);
        QCOMPARE(base->asked, 2);
    }
};

// Pixmaps and widget styles need a QApplication, which this main creates.
QTEST_MAIN(TestLazyIcon)
#include "tst_lazy_icon.moc"
