/*
 * Checks the form loader in two ways: as a text transformation and on the program's real main
 * window. The first part builds small form texts, passes each to the function that takes the top
 * widget's icon out, and compares the text left and the path returned; an icon that may not be
 * taken must leave the text byte for byte as it was. The second part loads the main window's form
 * from the resources and looks at the finished window and at what the process has loaded.
 */
#include "lw/desktop/forms/form_loader.h"

#include <QApplication>
#include <QMainWindow>
#include <QtTest>

#include <memory>

using namespace lw;

namespace {

// The two spaces before the label's tag come right after `top_properties`, so they are the
// whitespace that follows a property put there. The expected texts rely on this.
QByteArray form_text(const QByteArray& top_properties, const QByteArray& inner_properties) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n "
           "<class>Form</class>\n"
           " <widget class=\"QWidget\" name=\"Form\">\n" +
           top_properties + "  <widget class=\"QLabel\" name=\"inner\">\n" + inner_properties +
           "  </widget>\n </widget>\n</ui>\n";
}

// Its own indent stays when it is taken and the next line's indent goes instead, which is why the
// result equals a form built without it.
const QByteArray ONE_FILE = "  <property name=\"windowIcon\">\n   <iconset>\n"
                            "    <normaloff>:/larkwell.png</normaloff>:/larkwell.png</iconset>\n"
                            "  </property>\n";
const QByteArray TWO_STATES =
    "  <property name=\"windowIcon\">\n   <iconset>\n"
    "    <normaloff>:/larkwell.png</normaloff>\n    <normalon>:/icons/info.png</normalon>"
    ":/larkwell.png</iconset>\n  </property>\n";

} // namespace

class TestFormLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty icon path marks the rows where nothing may be taken; there `left` repeats the
    // input.
    void take_window_icon_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QString>("icon");
        QTest::newRow("the top widget's icon of one file")
            << form_text(ONE_FILE, "") << form_text("", "") << QStringLiteral(":/larkwell.png");
        QTest::newRow("an inner widget's icon stays")
            << form_text("", ONE_FILE) << form_text("", ONE_FILE) << QString();
        QTest::newRow("an icon of two states stays")
            << form_text(TWO_STATES, "") << form_text(TWO_STATES, "") << QString();
        QTest::newRow("no icon") << form_text("", "") << form_text("", "") << QString();
        // Only the text just before the closing tag changes: the off state still names
        // :/larkwell.png while the fallback text names :/larkwell.ico.
        const QByteArray two_paths = QByteArray(ONE_FILE).replace("png</iconset>", "ico</iconset>");
        QTest::newRow("an icon whose two paths differ stays")
            << form_text(two_paths, "") << form_text(two_paths, "") << QString();
        const QByteArray on_one_line = "<property name=\"windowIcon\"><iconset><normaloff>a.png"
                                       "</normaloff>a.png</iconset></property>";
        // The whitespace after it goes with it.
        QTest::newRow("on one line") << form_text(on_one_line, "")
                                     << form_text(on_one_line, "").replace(on_one_line + "  ", "")
                                     << QStringLiteral("a.png");
        // The search must end at the top widget's own icon: going on to the next one that would
        // qualify would take the label's.
        QTest::newRow("an inner widget's icon after the top one of two states stays")
            << form_text(TWO_STATES, ONE_FILE) << form_text(TWO_STATES, ONE_FILE) << QString();
    }

    void take_window_icon() {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, left);
        QFETCH(QString, icon);
        // The qualification is needed: inside this class the plain name means the test method,
        // which hides the function.
        const FormWithoutWindowIcon taken = lw::take_window_icon(form);
        QCOMPARE(taken.form, left);
        QCOMPARE(taken.icon_path, icon);
    }

    // The main window's form keeps its icon: the program's image, read when it is drawn.
    void the_main_window_keeps_its_icon() {
        const std::unique_ptr<QMainWindow> window(
            load_form<QMainWindow>(QStringLiteral(":/core.ui"), nullptr, QStringLiteral("test")));
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Larkwell"));
        const QIcon icon = window->windowIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(1024, 1024)});
        // QIcon has no equality operator, so both icons are drawn at 32 by 32 and their pixels
        // compared.
        QCOMPARE(icon.pixmap(QSize(32, 32)).toImage(),
                 QIcon(QStringLiteral(":/larkwell.png")).pixmap(QSize(32, 32)).toImage());
    }

    // Our forms need no Designer plugin: the installed Qt Quick one would load Qt Quick and QML.
    void loads_no_designer_plugin_and_keeps_the_library_paths() {
        // Read before the load, so that a path list changed during loading and not put back shows
        // as a difference.
        const QStringList paths = QCoreApplication::libraryPaths();
        const std::unique_ptr<QMainWindow> window(
            load_form<QMainWindow>(QStringLiteral(":/core.ui"), nullptr, QStringLiteral("test")));
        QCOMPARE(QCoreApplication::libraryPaths(), paths);
        QFile maps(QStringLiteral("/proc/self/maps"));
        // Skipping ends the method here, but the library paths have been compared by then.
        if (!maps.open(QIODevice::ReadOnly))
            QSKIP("No /proc/self/maps here");
        const QByteArray mapped = maps.readAll();
        // The map covers the whole process, so a library loaded by an earlier test and still
        // mapped fails this check too.
        QVERIFY(!mapped.contains("/designer/"));
        QVERIFY(!mapped.contains("libQt6Qml"));
    }
};

QTEST_MAIN(TestFormLoader)
#include "tst_form_loader.moc"
