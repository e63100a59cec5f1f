// The about window on the real form and texts of the resource bundle: the version, the four
// tabs, a second show, the logo, the dialog's life on close.

#include "lw/desktop/about/about_window.h"
#include "lw/qt/connectivity/app_version.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

using namespace lw;

namespace {

// The closing newline counts: the tests compare the system_info tab with this text appended
// unchanged to "# Software versions" and a blank line.
const QString VERSIONS = QStringLiteral("- Larkwell: 0.1.0\n- Qt: 6.4.2 (offscreen)\n");

// Returns the first line without its line ending. A path that cannot be opened gives a null
// string, on which the startsWith() check in fills_the_texts() fails.
QString first_line(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Searches the whole widget tree below the dialog by object name and type. When nothing matches,
// the result is null, and the callers dereference it at once, so the names used here have to stay
// those of the form.
template <class T> T* child(AboutWindow& about, const char* name) {
    return about.dialog()->findChild<T*>(QString::fromLatin1(name));
}

// Carries out pending deleteLater() requests at once, without running an event loop.
void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestAboutWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loads_hidden_and_shows_modeless() {
        QWidget parent;
        // Not deleted here: the stack-allocated parent owns the window object as its QObject child
        // and deletes it when the test ends.
        auto* about = new AboutWindow(&parent, VERSIONS);
        QCOMPARE(about->parent(), &parent);
        QDialog* dialog = about->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &parent);
        QVERIFY(!dialog->isVisible());
        about->show();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("About"));
        QCOMPARE(dialog->size(), QSize(650, 650));
        QCOMPARE(child<QTabWidget>(*about, "tabs")->currentIndex(), 0);
        QCOMPARE(child<QTabWidget>(*about, "tabs")->tabText(0), QStringLiteral("What's new"));
    }

    void fills_the_texts() {
        QWidget parent;
        AboutWindow about(&parent, VERSIONS);
        about.show();
        const QString version = child<QLabel>(about, "version")->text();
        // The expected version is read from the bundled changelog itself, so a new release needs
        // no change here. The next check pins the raw shape of that line, "### v<version> (".
        QCOMPARE(version, version_from_changelog_line(first_line(":/CHANGELOG.txt")).to_text());
        QVERIFY(first_line(":/CHANGELOG.txt").startsWith("### v" + version + " ("));
        // The raw changelog begins with "### v", the shown text with "v": the heading marks were
        // rendered, not printed.
        QVERIFY(!child<QTextEdit>(about, "notes")->toPlainText().contains("###"));
        QVERIFY(child<QTextEdit>(about, "notes")->toPlainText().startsWith("v" + version));
        QVERIFY(child<QTextEdit>(about, "credits")->toPlainText().contains("Larkwell"));
        QVERIFY(child<QTextEdit>(about, "license")
                    ->toPlainText()
                    .contains("GNU GENERAL PUBLIC LICENSE", Qt::CaseInsensitive));
        QVERIFY(child<QTextEdit>(about, "license")->toPlainText().contains("Version 3"));
        // Here the "# " stays visible, unlike in the notes: this tab shows plain text.
        QCOMPARE(child<QTextEdit>(about, "system_info")->toPlainText(),
                 "# Software versions\n\n" + VERSIONS);
        for (const char* name : {"notes", "credits", "license", "system_info"})
            QVERIFY(child<QTextEdit>(about, name)->isReadOnly());
        auto* icon = child<QLabel>(about, "icon");
        QCOMPARE(icon->minimumSize(), QSize(150, 150));
        QCOMPARE(icon->maximumSize(), QSize(150, 150));
        QVERIFY(icon->hasScaledContents());
        // pixmap() gives the image as it was set, not as it is painted; the label scales the 1024
        // pixels down to its fixed 150.
        QCOMPARE(icon->pixmap().size(), QSize(1024, 1024));
    }

    void system_info_data() {
        QTest::addColumn<QString>("versions");
        QTest::addColumn<QString>("text");
        QTest::newRow("versions") << VERSIONS << "# Software versions\n\n" + VERSIONS;
        // An empty list still leaves the heading and the blank line after it.
        QTest::newRow("empty") << QString() << "# Software versions\n\n";
        // If the tab interpreted markup, the tags would be missing from toPlainText() and the
        // comparison would fail.
        QTest::newRow("markup stays as written") << "- OS: # 1 <b>x</b>\n"
                                                 << "# Software versions\n\n- OS: # 1 <b>x</b>\n";
    }
    void system_info() {
        QFETCH(QString, versions);
        QFETCH(QString, text);
        QCOMPARE(system_info_text(versions), text);
        QWidget parent;
        AboutWindow about(&parent, versions);
        about.show();
        QCOMPARE(child<QTextEdit>(about, "system_info")->toPlainText(), text);
    }

    void second_show_replaces_the_texts() {
        QWidget parent;
        AboutWindow about(&parent, VERSIONS);
        about.show();
        const QString notes = child<QTextEdit>(about, "notes")->toPlainText();
        const QString credits = child<QTextEdit>(about, "credits")->toPlainText();
        // A tab other than the first is chosen, so that the check for index 2 after the second
        // show can tell a kept tab from a reset one. Texts that were appended instead of replaced
        // would differ from the copies taken above.
        child<QTabWidget>(about, "tabs")->setCurrentIndex(2);
        about.dialog()->reject();
        about.show();
        QCOMPARE(child<QTextEdit>(about, "notes")->toPlainText(), notes);
        QCOMPARE(child<QTextEdit>(about, "credits")->toPlainText(), credits);
        QCOMPARE(child<QTextEdit>(about, "system_info")->toPlainText(),
                 "# Software versions\n\n" + VERSIONS);
        QCOMPARE(child<QTabWidget>(about, "tabs")->currentIndex(), 2);
        QVERIFY(about.dialog()->isVisible());
    }

    void closing_hides_without_destroying_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("escape") << "escape";
        QTest::newRow("title bar") << "window";
    }
    void closing_hides_without_destroying() {
        QFETCH(QString, how);
        QWidget parent;
        // A QPointer turns null when its object is destroyed, which is how the last checks tell a
        // hidden window from a deleted one.
        QPointer<AboutWindow> about(new AboutWindow(&parent, VERSIONS));
        about->show();
        QPointer<QDialog> dialog(about->dialog());
        if (how == "close")
            dialog->reject();
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // A deletion scheduled by closing would happen here, before the pointers are looked at.
        flush();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QVERIFY(about);
    }

    void without_a_parent_it_goes_with_its_dialog() {
        QPointer<AboutWindow> about(new AboutWindow(nullptr, VERSIONS));
        about->show();
        QVERIFY(about->dialog()->isVisible());
        about->dialog()->reject();
        // The second pass covers a deletion that is still pending after the first, such as one
        // scheduled while the dialog was being destroyed.
        flush();
        flush();
        QVERIFY(!about);
    }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_about_window.moc"
