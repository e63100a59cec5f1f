// The resource bundle as a whole: every path the code names is in it, every asset of resources/
// is compiled in as it is, and the SVGs, sounds, pictures, font and texts are usable.
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "resources/resource_bundle.h"
#include "tests/resources/read_file.h"

#include <QDate>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>
#include <QtEndian>

using namespace lw;
using lw::test::read_file;

namespace {

const QString kSourceDir = QStringLiteral(LW_SOURCE_DIR);

// Paths that code builds and that the bundle deliberately does not hold: the tour's bubble
// icons (":/icons/tutorial-" + name + ".png") show no picture.
const QStringList kKnownAbsent = {QStringLiteral(":/icons/tutorial-")};

struct PathUse {
    QString where; // file:line
    QString path;  // as written, "qrc:/..." or ":/..."
};

// Every resource-path literal of the program's sources and of the forms and the style template:
// ":/..." or "qrc:/..." right after a quote, a parenthesis or a closing tag. A "$ICON_THEME"
// placeholder of the style template stands for each of the three icon themes.
QList<PathUse> scan_resource_paths() {
    static const QRegularExpression literal(QStringLiteral(R"((?<=["(>])((?:qrc)?:/[^"()<>\s]*))"));
    QList<PathUse> uses;
    const QList<std::pair<QString, QStringList>> places = {
        {QStringLiteral("lw"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}},
        {QStringLiteral("desktop"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}},
        {QStringLiteral("resources"), {QStringLiteral("*.ui"), QStringLiteral("*.qss")}},
    };
    for (const auto& [folder, filters] : places) {
        QDirIterator it(kSourceDir + u'/' + folder, filters, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QStringList lines = QString::fromUtf8(read_file(file)).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                auto matches = literal.globalMatch(lines[i]);
                while (matches.hasNext()) {
                    const QString path = matches.next().captured(1);
                    const QString where =
                        QDir(kSourceDir).relativeFilePath(file) + u':' + QString::number(i + 1);
                    if (path.contains(QStringLiteral("$ICON_THEME"))) {
                        for (const char* theme : {"dark", "light", "mixed"})
                            uses.append({where, QString(path).replace(QStringLiteral("$ICON_THEME"),
                                                                      QLatin1String(theme))});
                    } else {
                        uses.append({where, path});
                    }
                }
            }
        }
    }
    return uses;
}

// Reads an MP4 box list: calls `found(type, body)` for each box of `data`.
template <typename F> void for_each_box(const QByteArray& data, F found) {
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at);
        if (size < 8 || at + size > data.size())
            return;
        found(data.mid(at + 4, 4), data.mid(at + 8, size - 8));
        at += size;
    }
}

// The movie's duration in seconds from its "mvhd" box, or -1 when the file is no MP4.
double mp4_duration(const QByteArray& file) {
    double seconds = -1;
    for_each_box(file, [&](const QByteArray& type, const QByteArray& body) {
        if (type != "moov")
            return;
        for_each_box(body, [&](const QByteArray& inner, const QByteArray& mvhd) {
            if (inner != "mvhd" || mvhd.size() < 32)
                return;
            const char* p = mvhd.constData();
            if (mvhd[0] == 1) // 64-bit times
                seconds = double(qFromBigEndian<quint64>(p + 24)) / qFromBigEndian<quint32>(p + 20);
            else
                seconds = double(qFromBigEndian<quint32>(p + 16)) / qFromBigEndian<quint32>(p + 12);
        });
    });
    return seconds;
}

} // namespace

class TestResourceBundle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        register_resource_bundle();
        register_resource_bundle(); // a second registration changes nothing
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void scanner_sees_the_code() {
        // Guards the scan itself: paths that the sources are known to name must be found.
        QStringList paths;
        for (const PathUse& use : scan_resource_paths())
            paths << use.path;
        for (const char* known : {":/CHANGELOG.txt", "qrc:/sound/Velunna.m4a", ":/img/bg.jpg",
                                  ":/larkwell.png", ":/icons/mixed/24x24/tool-search.svg"})
            QVERIFY2(paths.contains(QLatin1String(known)), known);
    }

    void path_named_in_code_exists_data() {
        QTest::addColumn<QString>("path");
        for (const PathUse& use : scan_resource_paths())
            QTest::addRow("%s %s", qPrintable(use.where), qPrintable(use.path)) << use.path;
    }

    void path_named_in_code_exists() {
        QFETCH(QString, path);
        // Through file interfaces a "qrc:/" path opens with ":/" in its place.
        const QString file_path = path.startsWith(u"qrc:") ? path.mid(3) : path;
        if (kKnownAbsent.contains(file_path))
            return;
        const QFileInfo info(file_path);
        if (file_path.endsWith(u'/')) {
            QVERIFY2(info.isDir(), "no such folder in the bundle");
        } else if (file_path.endsWith(u'-')) {
            // The start of a path that the code completes, such as ":/style-" + theme + ".json".
            const qsizetype slash = file_path.lastIndexOf(u'/');
            QDirIterator it(file_path.left(slash + 1), {file_path.mid(slash + 1) + u'*'},
                            QDir::Files);
            QVERIFY2(it.hasNext(), "no file in the bundle starts so");
        } else {
            QVERIFY2(info.isFile(), "not in the bundle");
        }
    }

    void asset_is_compiled_in_data() {
        QTest::addColumn<QString>("relative");
        const QString folder = kSourceDir + QStringLiteral("/resources");
        const QStringList build_files = {QStringLiteral("CMakeLists.txt"),
                                         QStringLiteral("resource_bundle.cpp"),
                                         QStringLiteral("resource_bundle.h")};
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(folder).relativeFilePath(it.next());
            if (!build_files.contains(relative))
                QTest::newRow(qPrintable(relative)) << relative;
        }
    }

    void asset_is_compiled_in() {
        QFETCH(QString, relative);
        const QByteArray on_disk = read_file(kSourceDir + QStringLiteral("/resources/") + relative);
        QVERIFY(!on_disk.isEmpty());
        QVERIFY2(read_file(QStringLiteral(":/") + relative) == on_disk,
                 "missing from the bundle, or stale");
    }

    void svg_parses_data() {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(path)) << path;
        }
    }

    void svg_parses() {
        // Any warning of Qt's SVG reader (an element or attribute it does not support) fails.
        QFETCH(QString, path);
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QVERIFY(!renderer.viewBoxF().isEmpty());
        QVERIFY(!renderer.defaultSize().isEmpty());
    }

    void sound_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<double>("min_seconds");
        QTest::addColumn<double>("max_seconds");
        QTest::newRow("alarm") << "qrc:/sound/bell.m4a" << 1.0 << 10.0;
        QTest::newRow("ticking loop") << "qrc:/sound/tick.m4a" << 0.5 << 3.0;
        QTest::newRow("notification") << "qrc:/sound/knock.m4a" << 0.2 << 3.0;
        // The rest music plays once through a whole default rest of five minutes.
        QTest::newRow("rest music") << "qrc:/sound/Velunna.m4a" << 300.0 << 600.0;
    }

    void sound() {
        QFETCH(QString, url);
        QFETCH(double, min_seconds);
        QFETCH(double, max_seconds);
        const QByteArray file = read_file(url.mid(3));
        QCOMPARE(file.mid(4, 4), QByteArray("ftyp"));
        QVERIFY2(file.contains("mp4a"), "no AAC audio track");
        const double seconds = mp4_duration(file);
        QVERIFY2(seconds >= min_seconds && seconds <= max_seconds,
                 qPrintable(QString::number(seconds) + QStringLiteral(" s")));
    }

    void picture_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("logo") << ":/larkwell.png" << QSize(1024, 1024);
        QTest::newRow("information mark") << ":/icons/info.png" << QSize(16, 16);
        QTest::newRow("header background") << ":/img/bg.jpg" << QSize();
    }

    void picture() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY(!image.isNull());
        if (size.isValid())
            QCOMPARE(image.size(), size);
    }

    void embedded_font() {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/NotoSans.ttf"));
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"Noto Sans"});
        QVERIFY(QFontDatabase::removeApplicationFont(id));
    }

    void changelog_names_the_running_release() {
        const QString text = QString::fromUtf8(read_file(QStringLiteral(":/CHANGELOG.txt")));
        const QString first = text.section(u'\n', 0, 0);
        static const QRegularExpression heading(QStringLiteral(
            R"(^### v(\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?) \((\d{1,2} [A-Z][a-z]+ \d{4})\)\r?$)"));
        const auto match = heading.match(first);
        QVERIFY2(match.hasMatch(), qPrintable(first));
        QVERIFY2(QDate::fromString(match.captured(2), QStringLiteral("d MMMM yyyy")).isValid(),
                 qPrintable(match.captured(2)));
    }

    void license_is_the_gpl_3() {
        const QString text = QString::fromUtf8(read_file(QStringLiteral(":/LICENSE.txt")));
        QVERIFY(text.startsWith(u"# GNU GENERAL PUBLIC LICENSE\n\nVersion 3, 29 June 2007\n"));
        QVERIFY(text.contains(u"## TERMS AND CONDITIONS"));
        QVERIFY(text.contains(u"### 17. Interpretation of Sections 15 and 16."));
        QVERIFY(text.contains(u"## END OF TERMS AND CONDITIONS"));
    }

    void credits_match_the_rest_music_attribution() {
        // The settings dialog shows the rest music's attribution; the about window's credits
        // must tell the same.
        MockSettings settings;
        const QStringList lines = settings.get(S::APPLICATION_REST_SOUND_COPYRIGHT).split(u'\n');
        QCOMPARE(lines.size(), 2);
        // Markdown flows a paragraph's lines together; so does the comparison.
        const QString credits =
            QString::fromUtf8(read_file(QStringLiteral(":/CREDITS.txt"))).simplified();
        const QString title =
            lines[0].section(QStringLiteral(" - "), 1); // "Velunna (...)", (C) ...
        QVERIFY2(credits.contains(title), qPrintable(title));
        const QString address = lines[1].section(u',', 0, 0); // <https://...>
        QVERIFY2(credits.contains(address), qPrintable(address));
        QVERIFY(credits.contains(u"SIL Open Font License"));
    }
};

QTEST_MAIN(TestResourceBundle)
#include "tst_resource_bundle.moc"
