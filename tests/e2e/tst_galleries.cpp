// The screenshot galleries: the page a first screenshot begins, the lines later ones append,
// and names that must not change the page.

#include "lw/core/base/errors.h"
#include "lw/e2e/abstract_e2e_test.h"
#include "lw/e2e/galleries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// A scratch working directory, with the report's folder unless told otherwise.
class ScratchFolder {
public:
    // The present working directory is saved among the initialisers, before the body moves away
    // from it. With with_results false no "test-results" folder is made, which is how a test gets
    // a page that can't be opened for writing.
    explicit ScratchFolder(bool with_results = true) : _old_cwd(QDir::currentPath()) {
        if (with_results)
            QDir(_dir.path()).mkdir(QStringLiteral("test-results"));
        // The galleries' file names are relative, so from here on both the pages written by add()
        // and those looked up by read() lie inside the scratch folder.
        QDir::setCurrent(_dir.path());
    }
    // A destructor's body runs before its members are destroyed, so the process has left the
    // folder by the time _dir deletes it. Some platforms refuse to delete a current directory.
    ~ScratchFolder() { QDir::setCurrent(_old_cwd); }
    // The working directory belongs to the whole process; a second owner would set it back a
    // second time, perhaps under a test still running.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    QTemporaryDir _dir;
    QString _old_cwd;
};

// Takes the whole page as UTF-8. A file that can't be opened gives a marker instead of an empty
// string, so a failed comparison shows a page that was never made apart from one that is empty.
QString read(const QString& filename) {
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// Compared character by character, blanks included: the page begins with a line feed and ends with
// sixteen blanks and no line feed, so the first image tag stands on the same line as those blanks.
const QString WINDOW_PAGE_START =
    QStringLiteral("\n"
                   "                    <style>\n"
                   "                    .screenshot {\n"
                   "                        box-shadow: 5px 5px 30px 0px rgba(0, 0, 0, 0.5);\n"
                   "                        margin: 30px;\n"
                   "                        width: 500px;\n"
                   "                        height: auto;\n"
                   "                    }\n"
                   "                    </style>\n"
                   "                ");

} // namespace

// Tests that write make a ScratchFolder first, so each of them starts with no page at all.
// Galleries are picked by their place in Gallery::all(): 0 is the window gallery and 2 the
// full-screen one, so a change of that order breaks the tests that use an index.
class TestGalleries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_first_screenshot_begins_each_page_and_later_ones_append() {
        ScratchFolder scratch;
        // For each gallery the first add() has to create the page with its style block, and the
        // second has to find that page and append one line only.
        for (const lw::Gallery& gallery : lw::Gallery::all()) {
            gallery.add(QStringLiteral("01-backlog"));
            gallery.add(QStringLiteral("02-pomodoro"));
        }

        QCOMPARE(read(lw::WINDOW_GALLERY_FILENAME),
                 WINDOW_PAGE_START +
                     QStringLiteral("<img class=\"screenshot\" src=\"01-backlog-window.png\" "
                                    "title=\"01-backlog\">\n"
                                    "<img class=\"screenshot\" src=\"02-pomodoro-window.png\" "
                                    "title=\"02-pomodoro\">\n"));
        const QString border = read(lw::WINDOW_BORDER_GALLERY_FILENAME);
        // This page's style goes straight from the opening brace to the margin: unlike the other
        // two, it has no box-shadow. The failing page is printed, since a bare startsWith() would
        // not show it.
        QVERIFY2(border.startsWith(QStringLiteral(
                     "\n                    <style>\n                    .screenshot {\n"
                     "                        margin: 30px;\n"
                     "                        width: 500px;\n")),
                 qPrintable(border));
        // The end is checked from the closing style tag on, so nothing may stand between the
        // header and the first image, nor after the second.
        QVERIFY(border.endsWith(
            QStringLiteral("</style>\n                <img class=\"screenshot\" "
                           "src=\"01-backlog-window-border.png\" "
                           "title=\"01-backlog\">\n<img class=\"screenshot\" "
                           "src=\"02-pomodoro-window-border.png\" title=\"02-pomodoro\">\n")));
        const QString full = read(lw::FULLSCREEN_GALLERY_FILENAME);
        // Same shadow and margin as the window page, but 1000 pixels wide instead of 500.
        QVERIFY(full.contains(QStringLiteral("box-shadow: 5px 5px 30px 0px rgba(0, 0, 0, 0.5);\n"
                                             "                        margin: 30px;\n"
                                             "                        width: 1000px;\n")));
        QVERIFY(
            full.endsWith(QStringLiteral("src=\"02-pomodoro-full.png\" title=\"02-pomodoro\">\n")));
    }

    void a_page_left_from_an_earlier_run_gets_no_second_header() {
        ScratchFolder scratch;
        const lw::Gallery& window = lw::Gallery::all().at(0);
        window.add(QStringLiteral("01-backlog"));

        // The same name again, as a second run would give it. The page is there already, so no
        // header is written, but the image line is appended without a look for duplicates: one
        // style block, two images.
        window.add(QStringLiteral("01-backlog"));

        QCOMPARE(read(window.filename).count(QStringLiteral("<style>")), 1);
        QCOMPARE(read(window.filename).count(QStringLiteral("<img ")), 2);
    }

    void names_are_escaped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "24-import-CSV"
                               << "<img class=\"screenshot\" src=\"24-import-CSV-full.png\" "
                                  "title=\"24-import-CSV\">\n";
        // The name goes through two escapes: percent-encoding in src and HTML escaping in title.
        // The apostrophe becomes %27 in the address but stays as it is in the title, whose value
        // stands in double quotes.
        QTest::newRow("ampersand and quote")
            << "Tom & Jerry's"
            << "<img class=\"screenshot\" src=\"Tom%20%26%20Jerry%27s-full.png\" "
               "title=\"Tom &amp; Jerry's\">\n";
        // Unescaped, the leading quote and bracket would close the attribute and the tag. The
        // slash becomes %2F, so it can't act as a folder separator in the address.
        QTest::newRow("markup and double quote")
            << "\"><script>x</script>"
            << "<img class=\"screenshot\" "
               "src=\"%22%3E%3Cscript%3Ex%3C%2Fscript%3E-full.png\" "
               "title=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">\n";
        // In an address "#" starts a fragment, "?" a query and "%" an escape, so all three are
        // encoded in src. None of them means anything special in an HTML attribute, so title keeps
        // them.
        QTest::newRow("address characters")
            << "a#b?c%d"
            << "<img class=\"screenshot\" src=\"a%23b%3Fc%25d-full.png\" "
               "title=\"a#b?c%d\">\n";
    }
    void names_are_escaped() {
        QFETCH(QString, name);
        QFETCH(QString, line);
        // image_line() only builds the text, so this test needs no scratch folder. Index 2 is the
        // full-screen gallery, hence the "-full.png" in the expected lines.
        QCOMPARE(lw::Gallery::all().at(2).image_line(name), line);
    }

    void a_page_that_cannot_be_written_is_an_error() {
        // Without "test-results" the page can't be created, and add() has to report that as an
        // IoError instead of making the folder or passing over it.
        ScratchFolder scratch(false);
        QVERIFY_THROWS_EXCEPTION(lw::IoError, lw::Gallery::all().at(0).add(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestGalleries)
#include "tst_galleries.moc"
