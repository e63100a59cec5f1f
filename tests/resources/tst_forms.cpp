// The five forms load at run time and carry the widgets, layouts and properties that the main
// window, the about, statistics, work summary and groups windows and the style sheet address.
#include "resources/resource_bundle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUiLoader>
#include <QWidget>

#include <memory>

using namespace lw;

namespace {

// Reads a form from Qt's resource system and builds a fresh widget tree from it. The result is
// null when the path cannot be opened or the loader cannot build the form, so each test verifies
// the pointer before using it. The tree has no parent; the unique_ptr owns the root, and deleting
// the root deletes its children.
std::unique_ptr<QWidget> load_form(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QUiLoader loader;
    return std::unique_ptr<QWidget>(loader.load(&file, nullptr));
}

} // namespace

// Qt Test pairs a function X with X_data by name and runs X once per row, so renaming one of a
// pair means renaming the other. Each run loads its form again, so what one row does to a widget,
// such as closing the dialog, cannot reach the next.
class TestForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test function, because the ":/" paths given to load_form name
    // resources.
    void initTestCase() { register_resource_bundle(); }

    // Turns any warning into a failure, including those by which QUiLoader reports a widget class
    // that it cannot create. Qt Test forgets the pattern at the end of each test function, which
    // is why it is set here and not once in initTestCase().
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void top_level_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // The size is read from a form that was never shown, so it is the geometry stored in the
        // form and not one that a window system has adjusted.
        QTest::addColumn<QSize>("size");
        QTest::newRow("main window") << ":/core.ui"
                                     << "QMainWindow"
                                     << "MainWindow"
                                     << "Larkwell" << QSize(960, 650);
        QTest::newRow("about") << ":/about.ui"
                               << "QDialog"
                               << "Dialog"
                               << "About" << QSize(650, 650);
        QTest::newRow("groups") << ":/categories.ui"
                                << "QDialog"
                                << "CategoriesWindow"
                                << "Groups" << QSize(700, 500);
        QTest::newRow("statistics") << ":/stats.ui"
                                    << "QDialog"
                                    << "StatsWindow"
                                    << "Pomodoro Health" << QSize(1000, 700);
        QTest::newRow("work summary") << ":/summary.ui"
                                      << "QDialog"
                                      << "WorkSummaryWindow"
                                      << "Work Summary" << QSize(600, 500);
    }

    void top_level() {
        QFETCH(QString, form);
        QFETCH(QString, class_name);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        const auto widget = load_form(form);
        QVERIFY(widget);
        // Accepts the class or a subclass of it.
        QVERIFY(widget->inherits(qPrintable(class_name)));
        QCOMPARE(widget->objectName(), name);
        QCOMPARE(widget->windowTitle(), title);
        QCOMPARE(widget->size(), size);
    }

    void named_object_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<QString>("name");
        // Adds one row per name. For example, form "core" with name "splitter" gives the row "core
        // splitter", the path ":/core.ui" and the class to check. The form is passed without
        // prefix and suffix because it also serves as the row's label.
        auto add = [](const char* form, const char* class_name, const QStringList& names) {
            for (const QString& name : names)
                QTest::addRow("%s %s", form, qPrintable(name))
                    << QStringLiteral(":/%1.ui").arg(QLatin1String(form))
                    << QString::fromLatin1(class_name) << name;
        };
        // Despite their names these are plain widgets. A layout is not a QWidget, so a row fails
        // if the name moves to the layout inside; those layouts carry the "Internal" names checked
        // below.
        add("core", "QWidget",
            {"rootLayout", "mainLayout", "left_toolbar", "leftTableLayout", "rightTableLayout"});
        add("core", "QVBoxLayout",
            {"rootLayoutInternal", "verticalLayout_3", "left_toolbar_layout",
             "leftTableLayoutInternal", "rightTableLayoutInternal"});
        add("core", "QHBoxLayout", {"mainLayoutInternal", "searchBar"});
        add("core", "QToolButton", {"toolBacklogs", "toolTeams", "toolSettings"});
        add("core", "QSplitter", {"splitter"});
        add("core", "QStatusBar", {"statusBar"});
        add("core", "QMenuBar", {"menuBar"});

        add("about", "QVBoxLayout", {"verticalLayout", "vl"});
        add("about", "QHBoxLayout", {"hl"});
        add("about", "QLabel",
            {"icon", "title", "version", "description", "linkWebsite", "linkGithub"});
        add("about", "QTabWidget", {"tabs"});
        add("about", "QWidget", {"tab_notes", "tab_credits", "tab_license", "tab_system_info"});
        add("about", "QTextEdit", {"notes", "credits", "license", "system_info"});
        add("about", "QDialogButtonBox", {"buttons"});

        add("categories", "QVBoxLayout", {"verticalLayout"});
        add("categories", "QHBoxLayout", {"layout"});

        add("stats", "QVBoxLayout",
            {"verticalLayout", "statsHeader", "verticalLayout_4", "statsControls", "statsGraph"});
        add("stats", "QHBoxLayout", {"periodLayout"});
        add("stats", "QLabel", {"statsHeaderText", "statsHeaderSubtext"});
        add("stats", "QWidget", {"statsMain"});
        add("stats", "QToolButton", {"prev", "day", "week", "month", "month6", "year", "next"});

        add("summary", "QVBoxLayout", {"verticalLayout", "layout"});
        add("summary", "QComboBox", {"format", "period"});
        add("summary", "QCheckBox", {"view_time_spent", "view_backlogs"});
        add("summary", "QTextEdit", {"work_summary_results"});
        add("summary", "QDialogButtonBox", {"buttons"});
    }

    void named_object() {
        QFETCH(QString, form);
        QFETCH(QString, class_name);
        QFETCH(QString, name);
        const auto widget = load_form(form);
        QVERIFY(widget);
        // Searches for QObject because the names belong to layouts as well as widgets. The search
        // is recursive but leaves out the root itself, whose name top_level() checks.
        const QList<QObject*> found = widget->findChildren<QObject*>(name);
        // Exactly one match is required: with two objects of the same name, a look-up by name
        // would return just one of them, and which one would depend on the order in the form.
        QCOMPARE(found.size(), 1);
        // On failure the message gives the class that was found.
        QVERIFY2(found[0]->inherits(qPrintable(class_name)), found[0]->metaObject()->className());
    }

    // Zero spacing and zero margins have to be stated in the form. A layout that leaves them unset
    // takes them from the style, so the values would change with the platform.
    void layout_spacing_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QMargins>("margins");
        const QMargins none(0, 0, 0, 0);
        // In the main window every layout whose name ends in "Internal" is tight.
        for (const char* name : {"rootLayoutInternal", "mainLayoutInternal",
                                 "leftTableLayoutInternal", "rightTableLayoutInternal"})
            QTest::addRow("core %s", name) << ":/core.ui" << name << 0 << none;
        QTest::newRow("groups outer") << ":/categories.ui"
                                      << "verticalLayout" << 0 << none;
        QTest::newRow("groups inner") << ":/categories.ui"
                                      << "layout" << 0 << none;
        QTest::newRow("stats outer") << ":/stats.ui"
                                     << "verticalLayout" << 0 << none;
        // QMargins takes left, top, right, bottom, so only the top margin is 10 here.
        QTest::newRow("stats header") << ":/stats.ui"
                                      << "statsHeader" << 0 << QMargins(15, 10, 15, 15);
        QTest::newRow("stats main") << ":/stats.ui"
                                    << "verticalLayout_4" << 0 << none;
        QTest::newRow("stats periods") << ":/stats.ui"
                                       << "periodLayout" << 0 << QMargins(15, 15, 15, 15);
        QTest::newRow("summary outer") << ":/summary.ui"
                                       << "verticalLayout" << 0 << none;
        QTest::newRow("summary inner") << ":/summary.ui"
                                       << "layout" << 10 << QMargins(15, 15, 15, 15);
    }

    void layout_spacing() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(int, spacing);
        QFETCH(QMargins, margins);
        const auto widget = load_form(form);
        QVERIFY(widget);
        // The type is part of the search, so a widget that happens to have this name is not taken
        // for the layout.
        const QLayout* layout = widget->findChild<QLayout*>(name);
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), spacing);
        QCOMPARE(layout->contentsMargins(), margins);
    }

    void property_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // The QVariant's type matters as much as its value, because property() converts what it
        // reads to that type before comparing. Enum and flag values are therefore passed as int,
        // and texts as QString rather than as character pointers.
        auto add = [](const char* form, const char* name, const char* property, QVariant value) {
            QTest::addRow("%s %s %s", form, name, property)
                << QStringLiteral(":/%1.ui").arg(QLatin1String(form)) << QString::fromLatin1(name)
                << QString::fromLatin1(property) << value;
        };
        for (const char* button : {"toolBacklogs", "toolTeams", "toolSettings"}) {
            add("core", button, "text", QString());
            add("core", button, "iconSize", QSize(32, 32));
        }
        add("core", "splitter", "orientation", int(Qt::Horizontal));
        add("core", "splitter", "handleWidth", 0);

        add("about", "title", "text", QStringLiteral("Larkwell"));
        add("about", "version", "text", QStringLiteral("Version"));
        add("about", "description", "wordWrap", true);
        add("about", "icon", "text", QString());
        // AlignLeading has the same value as AlignLeft, so the three flags come to 0x01 | 0x20,
        // which is 33.
        add("about", "icon", "alignment", int(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop));
        for (const char* link : {"linkWebsite", "linkGithub"}) {
            add("about", link, "textFormat", int(Qt::MarkdownText));
            add("about", link, "openExternalLinks", true);
        }
        for (const char* box : {"notes", "credits", "license", "system_info"})
            add("about", box, "readOnly", true);
        add("about", "tabs", "currentIndex", 0);

        add("stats", "statsHeaderText", "textFormat", int(Qt::RichText));
        // The $ markers here and in the subtext are literal text in the form. Renaming one in the
        // form fails the row.
        add("stats", "statsHeaderText", "text", QStringLiteral("Completed $done out of $total"));
        add("stats", "statsHeaderSubtext", "text", QStringLiteral("Average over $from -- $to"));
        add("stats", "statsHeaderText", "margin", 0);
        add("stats", "statsHeaderSubtext", "margin", 0);
        add("stats", "prev", "text", QStringLiteral("<< Prev"));
        add("stats", "next", "text", QStringLiteral("Next >>"));
        add("stats", "prev", "checkable", false);
        const QList<std::pair<const char*, const char*>> periods = {{"day", "Day"},
                                                                    {"week", "Week"},
                                                                    {"month", "Month"},
                                                                    {"month6", "6 Months"},
                                                                    {"year", "Year"}};
        for (const auto& [name, text] : periods) {
            add("stats", name, "text", QString::fromLatin1(text));
            add("stats", name, "checkable", true);
            // Compares the characters, not the pointers. Only "month" starts checked; "month6"
            // differs in its last character and is expected to be unchecked.
            add("stats", name, "checked", qstrcmp(name, "month") == 0);
        }

        add("summary", "view_time_spent", "text", QStringLiteral("Include time spent"));
        add("summary", "view_backlogs", "text",
            QStringLiteral("Include information about backlogs"));
        add("summary", "view_time_spent", "checked", false);
        add("summary", "view_backlogs", "checked", false);
        add("summary", "work_summary_results", "readOnly", false);
    }

    void property() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        const auto widget = load_form(form);
        QVERIFY(widget);
        const QObject* object = widget->findChild<QObject*>(name);
        QVERIFY(object);
        QVariant actual = object->property(qPrintable(property));
        // A property name that the object does not have yields an invalid QVariant, so a
        // misspelled name fails here instead of looking like a wrong value.
        QVERIFY(actual.isValid());
        // Converts in place to the expected type. The splitter's orientation, for instance, is
        // read as a Qt::Orientation and becomes the int 1, which can then be compared with
        // int(Qt::Horizontal).
        QVERIFY(actual.convert(value.metaType()));
        QCOMPARE(actual, value);
    }

    void main_window_icon() {
        const auto widget = load_form(QStringLiteral(":/core.ui"));
        QVERIFY(widget);
        // Checks that the form sets an icon, not which picture it shows.
        QVERIFY(!widget->windowIcon().isNull());
    }

    void about_tabs() {
        const auto widget = load_form(QStringLiteral(":/about.ui"));
        QVERIFY(widget);
        const auto* tabs = widget->findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY(tabs);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        // The order of the tabs counts too. The extra parentheses keep the commas inside the
        // braces from being read as separate macro arguments.
        QCOMPARE(titles, (QStringList{"What's new", "Credits", "License", "System info"}));
        // Each tab holds its one text box.
        const QStringList boxes = {"notes", "credits", "license", "system_info"};
        // The comparison above has already returned from the test unless there are exactly four
        // tabs, so boxes[i] stays in range.
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->widget(i)->findChild<QWidget*>(boxes[i]));
    }

    void about_close_button_rejects() {
        const auto widget = load_form(QStringLiteral(":/about.ui"));
        auto* dialog = qobject_cast<QDialog*>(widget.get());
        QVERIFY(dialog);
        // Must come before show(), which triggers the message on platform plugins without size
        // hints, such as the offscreen one. Without this line the pattern set in init() would fail
        // the test. Qt Test also fails a test when an announced message does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        dialog->show();
        // click() delivers its signals before it returns, so the state can be checked at once with
        // no event loop. The form itself must connect the button box to the dialog, as no code
        // here does.
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))
            ->button(QDialogButtonBox::Close)
            ->click();
        // This check proves that the click closed the dialog: Rejected is 0, which is also the
        // result of a dialog that nobody has finished.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    void button_boxes_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("buttons");
        QTest::newRow("about") << ":/about.ui" << int(QDialogButtonBox::Close);
        QTest::newRow("work summary")
            << ":/summary.ui" << int(QDialogButtonBox::Close | QDialogButtonBox::Save);
    }

    void button_boxes() {
        QFETCH(QString, form);
        QFETCH(int, buttons);
        const auto widget = load_form(form);
        QVERIFY(widget);
        const auto* box = widget->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
        QVERIFY(box);
        // Compares the whole set of flags, so a surplus button fails the row just as a missing one
        // does.
        QCOMPARE(int(box->standardButtons()), buttons);
        QCOMPARE(box->orientation(), Qt::Horizontal);
    }
};

// Creates the application object that widgets need before any test runs. The moc file is included
// after it because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
