// The settings dialog over the in-memory settings: tabs and rows from the table, every editor's
// load and save, change tracking against the baselines, visibility, the buttons, the key
// warning, reset and the button actions' callbacks.

#include "lw/core/events/events.h"
#include "lw/core/settings/environment.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/desktop/application/settings_check.h"
#include "lw/desktop/application/theme.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/actions/action_ids.h"
#include "resources/resource_bundle.h"
#include "tests/desktop/settings/dialog_fixture.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using namespace lw;
using lw::test::box_button;
using lw::test::can_save;
using lw::test::part;

namespace {

using Texts = std::initializer_list<std::pair<QString, QString>>;

/// Settings values, all texts.
Params texts(Texts entries) {
    Params values;
    for (const auto& [key, value] : entries)
        values.set(key, value);
    return values;
}

// The values go in by a single set before anything can listen, so they never appear among the
// writes that a test records later. Without values no set is made at all and the options are read
// at their defaults.
std::shared_ptr<MockSettings> make_settings(Texts values = {}) {
    auto settings = make_emitter<MockSettings>();
    if (values.size() > 0)
        settings->set(texts(values));
    return settings;
}

/// Puts a value into an option's editor as an edit would.
void edit(const SettingsDialog& dialog, const QString& id, const QString& value) {
    // Goes through the setter that the dialog registered under the id, not through the widget, so
    // one helper serves spin boxes, choices, tables and composite editors alike. The id must be
    // one that has a setter; labels and separators are no candidates.
    dialog.setters().value(id)(value);
}

/// Every `set` the settings receive, as the values written.
struct Writes : test::Recorder {
    // Recording starts here, so the place where a test creates the recorder decides what counts.
    // Created after the edits it proves that the buttons wrote something or nothing; created
    // before the dialog it also catches a write made while the dialog is built.
    explicit Writes(MockSettings& settings) {
        settings.on(events::AfterSettingsChanged, handler());
    }
    // Gives one map per set, in the order of the sets, holding just the keys that the set carried.
    // The size of the list therefore counts the sets, and comparing the whole list shows both that
    // nothing extra was written and that the values went out together.
    QList<Params> values() const {
        QList<Params> out;
        for (const Call& call : calls)
            out << call.params.value(u"new_values").to_map();
        return out;
    }
};

} // namespace

// Each test builds its settings first, then the DialogFixture, then the dialog, and the order
// matters: the fixture puts the action registry in place that the shortcuts editor reads, and its
// constructor clears Prompts, so answers are queued after it. A box that opens without a queued
// answer fails the test. A slot named with the ending _data fills the table for the slot of the
// same name, which then runs once per row.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Window, tabs and rows ---

    void window_tabs_and_buttons() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        // This is the size before the first show. The loop below checks that showing may widen the
        // dialog for its tabs but never makes it narrower than these 500 pixels.
        QCOMPARE(dialog.size(), QSize(500, 450));
        auto* tabs = part<QTabWidget>(dialog, QStringLiteral("settings_tabs"));
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{"General", "Series and breaks", "Connection", "Appearance",
                                      "Fonts", "Audio", "Integration"}));
        // Shown, the dialog is as wide as its tabs need, however large the font: every title is
        // whole, none behind scroll arrows.
        for (const int point_size : {10, 16}) {
            // One dialog is taken through both sizes, so the second round also shows that a dialog
            // which was already laid out and hidden grows again for a larger font.
            QFont font = dialog.font();
            font.setPointSize(point_size);
            dialog.setFont(font);
            dialog.show();
            QTRY_VERIFY(dialog.isVisible());
            // Recomputes the geometry at once. Without it the tab rectangles read below could
            // still be those from before the font change, since a layout request is otherwise
            // handled by a later event.
            dialog.layout()->activate();
            QTabBar* bar = tabs->tabBar();
            // Checked before the rectangles, because a tab bar that shortens its titles would pass
            // the test for containment while showing cut text.
            QCOMPARE(bar->elideMode(), Qt::ElideNone);
            QVERIFY(dialog.width() >= 500);
            for (int i = 0; i < tabs->count(); ++i)
                QVERIFY2(bar->rect().contains(bar->tabRect(i)),
                         qPrintable(QStringLiteral("%1 at %2pt").arg(titles[i]).arg(point_size)));
            // The scroll arrows of a QTabBar are QToolButton children that exist even when they
            // are not needed, so it is their visibility that counts and not their presence.
            for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
                QVERIFY(!arrow->isVisible());
            dialog.hide();
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!can_save(dialog));
        QVERIFY(box_button(dialog, QDialogButtonBox::Close)->isEnabled());
        QVERIFY(box_button(dialog, QDialogButtonBox::Reset)->isEnabled());
        bool footer = false;
        // The search stops at direct children because the tab pages are full of labels of their
        // own. Text, wrapping and point size must all hold for the same label, hence one combined
        // condition per label.
        for (const QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            footer |= label->text() == u"Settings saved in N/A" && label->wordWrap() &&
                      label->font().pointSize() == 8;
        QVERIFY(footer);
    }

    // At a large font the tabs need more room than the screen has: the dialog opens within the
    // screen's room, with its buttons on it, and the tabs scroll to every row.
    void a_large_font_opens_within_the_screen() {
        auto settings = make_settings({{S::APPLICATION_FONT_MAIN_SIZE, QStringLiteral("24")}});
        // Under the program's own style sheet, which hides the scroll bars of the main window's
        // lists.
        register_resource_bundle();
        qApp->setStyleSheet(
            fill_style_template(read_resource_text(QStringLiteral(":/style-template.qss")),
                                read_theme_variables(*settings)));
        // The style sheet belongs to the application and would reach every later test. A scope
        // guard takes it off again even when a failing check returns from the middle of this
        // function.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        QFont font = dialog.font();
        font.setPointSize(24);
        dialog.setFont(font);
        dialog.show();
        QTRY_VERIFY(dialog.isVisible());
        const QRect room = dialog.screen()->availableGeometry();
        auto* scroll = part<QScrollArea>(dialog, QStringLiteral("settings_scroll"));
        auto* tabs = part<QTabWidget>(dialog, QStringLiteral("settings_tabs"));
        // The fixture's point: the tabs alone are larger than the screen.
        QVERIFY(tabs->minimumSizeHint().width() > room.width() ||
                tabs->minimumSizeHint().height() > room.height());
        // The frame geometry is compared, not the plain geometry, so that a title bar or border
        // outside the screen counts as a failure too.
        QVERIFY2(room.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())
                                .arg(room.width())
                                .arg(room.height())));
        for (const auto which :
             {QDialogButtonBox::Save, QDialogButtonBox::Apply, QDialogButtonBox::Close}) {
            QAbstractButton* button = box_button(dialog, which);
            QVERIFY(button->isVisible());
            // A button that is visible in Qt's sense may still lie beyond the edge of the screen.
            // Its top left corner is therefore mapped to global coordinates and the whole
            // rectangle is held against the available room.
            QVERIFY(room.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        }
        // Every row is reached by scrolling, the last one of the longest tab too.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const auto* form = qobject_cast<QFormLayout*>(tabs->widget(i)->layout());
            QWidget* last = nullptr;
            // Walks up from the bottom of the form until a widget is found that would be seen, as
            // the last rows of a tab may be hidden by the visibility rules. A row that spans both
            // columns is looked up under its own role when the field role gives nothing.
            for (int row = form->rowCount() - 1; row >= 0 && !last; --row) {
                const QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
                if (!item)
                    item = form->itemAt(row, QFormLayout::SpanningRole);
                if (item && item->widget() && item->widget()->isVisibleTo(&dialog))
                    last = item->widget();
            }
            QVERIFY(last);
            scroll->ensureWidgetVisible(last, 0, 0);
            const QRect seen(scroll->viewport()->mapToGlobal(QPoint(0, 0)),
                             scroll->viewport()->size());
            const QRect at(last->mapToGlobal(QPoint(0, 0)), last->size());
            // Touching the viewport is enough here. A row may be wider than the room at this font
            // size and could then never lie inside it completely; the far edges are checked by the
            // second loop.
            QVERIFY2(seen.intersects(at), qPrintable(tabs->tabText(i)));
        }
        // The user reaches the far edges too: where a tab's rows are wider or taller than the
        // room shown, a scroll bar shows, with room to be grabbed, and reaches their ends.
        bool wider = false;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            dialog.layout()->activate();
            // Changing the tab changes the size of the scrolled content, and the ranges and
            // visibility of the scroll bars follow through posted events. They have to be handled
            // before the bars are read, or the numbers would be those of the previous tab.
            QCoreApplication::processEvents();
            QWidget* page = tabs->widget(i);
            QPoint far(0, 0);
            for (const QWidget* child : page->findChildren<QWidget*>()) {
                // The drop-down list of a combo box is found as a descendant too but is a window
                // of its own, so its place says nothing about the page. Rows hidden by the rules
                // take no room and are left out as well.
                if (child->isWindow() || !child->isVisibleTo(page))
                    continue;
                // The bottom right corner of the child in the coordinates of the scrolled content,
                // which do not depend on the current scroll position. A child at 20,300 of size
                // 400x30 gives 420,330.
                const QPoint corner = child->mapTo(scroll->widget(), QPoint(0, 0)) +
                                      QPoint(child->width(), child->height());
                // Both directions are taken separately, so the point need not be the corner of any
                // one child: corners at 420,330 and 300,500 give 420,500.
                far = QPoint(std::max(far.x(), corner.x()), std::max(far.y(), corner.y()));
            }
            const QSize shown = scroll->viewport()->size();
            const QString where = QStringLiteral("%1: rows to %2x%3, %4x%5 shown")
                                      .arg(tabs->tabText(i))
                                      .arg(far.x())
                                      .arg(far.y())
                                      .arg(shown.width())
                                      .arg(shown.height());
            if (far.x() > shown.width()) {
                wider = true;
                const QScrollBar* bar = scroll->horizontalScrollBar();
                // Visible alone is not enough: a style sheet can give a scroll bar no thickness,
                // and then there is nothing to grab although Qt calls it visible.
                QVERIFY2(bar->isVisible() && bar->height() > 0, qPrintable(where));
                // At its maximum the bar shows the last stretch of the content, so maximum plus
                // viewport width is the farthest column that can be seen. With rows to 900 and 600
                // shown, the maximum has to be 300 or more.
                QVERIFY2(bar->maximum() + shown.width() >= far.x(), qPrintable(where));
            }
            if (far.y() > shown.height()) {
                const QScrollBar* bar = scroll->verticalScrollBar();
                QVERIFY2(bar->isVisible() && bar->width() > 0, qPrintable(where));
                QVERIFY2(bar->maximum() + shown.height() >= far.y(), qPrintable(where));
            }
        }
        // The fixture's point: some tab is wider than the room shown.
        QVERIFY(wider);
    }

    // Takes the categories from the settings themselves, so a category added to the table gets its
    // own run without a change here.
    void rows_of_each_category_data() {
        QTest::addColumn<QString>("category");
        for (const QString& category : make_settings()->get_categories())
            QTest::newRow(qPrintable(category)) << category;
    }
    /// Every row of the table becomes a label (when it has a display name) and an editor named
    /// after its id, or a sunken separator line, in table order.
    void rows_of_each_category() {
        QFETCH(QString, category);
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* tabs = part<QTabWidget>(dialog, QStringLiteral("settings_tabs"));
        // Finds the page by the position of its category, which relies on the dialog making one
        // tab per category in the order of get_categories.
        QWidget* page = tabs->widget(settings->get_categories().indexOf(category));
        auto* form = qobject_cast<QFormLayout*>(page->layout());
        QVERIFY(form);
        const QList<SettingsRow> rows = settings->get_settings(category);
        // Hidden rows are counted as well. The equal counts are what allows the loop to use one
        // index for both the table and the form.
        QCOMPARE(form->rowCount(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const SettingsRow& row = rows.at(i);
            const QLayoutItem* field = form->itemAt(i, QFormLayout::FieldRole);
            // A form layout gives an item for the spanning role only when the row takes both
            // columns, which is how a row with a label is told from one without. The field role
            // alone could not tell them apart.
            const QLayoutItem* spanning = form->itemAt(i, QFormLayout::SpanningRole);
            const QLayoutItem* label_item = form->itemAt(i, QFormLayout::LabelRole);
            QWidget* editor = (field ? field : spanning)->widget();
            if (row.type == S::SEPARATOR) {
                auto* line = qobject_cast<QFrame*>(editor);
                QVERIFY2(line && spanning, qPrintable(row.id));
                QCOMPARE(line->frameShape(), QFrame::HLine);
                QCOMPARE(line->frameShadow(), QFrame::Sunken);
                QCOMPARE(line->height(), 10);
                // A separator stays without a name, unlike the editors below, which are looked up
                // by their row's id throughout these tests.
                QVERIFY(line->objectName().isEmpty());
                continue;
            }
            QCOMPARE(editor->objectName(), row.id);
            if (row.display_name.isEmpty()) {
                QVERIFY2(spanning && !label_item, qPrintable(row.id));
            } else {
                auto* label = qobject_cast<QLabel*>(label_item->widget());
                QVERIFY2(label, qPrintable(row.id));
                QCOMPARE(label->objectName(), QStringLiteral("label-") + row.id);
                // The label of a button row exists but stays blank, since the display name is
                // written on the button itself. Keeping the label widget means that a button row
                // has the same two parts to show or hide as any other labelled row.
                QCOMPARE(label->text(), row.type == u"button" ? QString() : row.display_name);
            }
        }
    }

    void explanation_and_button_rows() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // A single blank is a label that shows nothing.
        QCOMPARE(part<QLabel>(dialog, "label-Pomodoro.series_explanation")->text(), " ");
        QCOMPARE(part<QPushButton>(dialog, "FileEventSource.repair")->text(), "Repair");
        QVERIFY(part<QPushButton>(dialog, "FileEventSource.repair")->icon().isNull());
        // The text of this button depends on the stored user name, so it is compared both with the
        // words expected for the default user and with the display name that the settings work
        // out.
        QCOMPARE(part<QPushButton>(dialog, "WebsocketEventSource.logout")->text(),
                 "Sign out <user@local.host>");
        QCOMPARE(settings->get_display_name(S::WEBSOCKETEVENTSOURCE_LOGOUT),
                 "Sign out <user@local.host>");
        auto* copyable = part<QLabel>(dialog, "Integration.flatpak_command_label");
        QCOMPARE(copyable->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Compared with a fresh QLabel, so the check says that the dialog left the flags alone,
        // whatever Qt's default for them is.
        QCOMPARE(part<QLabel>(dialog, "Integration.callbacks_label")->textInteractionFlags(),
                 QLabel().textInteractionFlags());
        QVERIFY(!part<QLabel>(dialog, "Application.rest_sound_copyright")->wordWrap());
        QVERIFY(part<QLabel>(dialog, "Application.rest_sound_copyright")
                    ->text()
                    .contains(u"<https://larkwell.org>"));
        // Labels hold no value.
        QVERIFY(!dialog.getters().contains(S::POMODORO_SERIES_EXPLANATION));
    }

    void visibility_follows_the_rules_data() {
        QTest::addColumn<QString>("source_type");
        QTest::addColumn<bool>("file_rows_shown");
        QTest::newRow("local file") << "local" << true;
        QTest::newRow("in memory") << "ephemeral" << false;
    }
    // The dialog is never shown in this test, so isVisible would be false for each widget.
    // isHidden tells whether a widget was itself hidden, which is exactly what the visibility
    // rules decide.
    void visibility_follows_the_rules() {
        QFETCH(QString, source_type);
        QFETCH(bool, file_rows_shown);
        auto settings = make_settings({{S::SOURCE_TYPE, source_type}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Editor and label are separate widgets of a form row and have to be hidden together, or a
        // label would be left standing alone.
        for (const char* name : {"FileEventSource.filename", "label-FileEventSource.filename",
                                 "FileEventSource.repair", "label-FileEventSource.repair"})
            QCOMPARE(part<QWidget>(dialog, name)->isHidden(), !file_rows_shown);
        // Internal rows exist, registered, and hidden.
        QVERIFY(part<QWidget>(dialog, "Application.window_width")->isHidden());
        // A hidden row still has its getter, because the visibility rules and the button actions
        // work with the values of the editors.
        QVERIFY(dialog.getters().contains(S::APPLICATION_WINDOW_WIDTH));

        // Choosing the other source type flips them.
        auto* type = part<QComboBox>(dialog, S::SOURCE_TYPE);
        // The entries carry their stored value under item role 500, while the text the user reads
        // is the display name. Searching by that role keeps the test independent of the wording
        // and the order of the entries.
        type->setCurrentIndex(
            type->findData(QString::fromLatin1(file_rows_shown ? "ephemeral" : "local"), 500));
        QCOMPARE(part<QWidget>(dialog, "FileEventSource.filename")->isHidden(), file_rows_shown);
        // The choice was made on the widget and not through a setter, so this also shows that the
        // combo box reports its change to the dialog.
        QVERIFY(can_save(dialog));
    }

    // --- Editors: load, report, save ---

    void editor_load_and_save_data() {
        // The columns follow one value through the dialog: stored is in the settings beforehand,
        // shown is what the getter gives after loading, edited goes into the setter, and saved is
        // what Apply must store. Shown differs from stored where the editor cannot represent the
        // stored text, and saved differs from edited where the getter tidies the value.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("saved");
        // The blanks around the edited address are there to show that plain text is saved exactly
        // as typed, in contrast to the commands of the key-value row further down.
        QTest::newRow("str") << "WebsocketEventSource.url"
                             << "ws://a"
                             << "ws://a"
                             << " ws://b "
                             << " ws://b ";
        QTest::newRow("email, not validated") << "WebsocketEventSource.username"
                                              << "a@b"
                                              << "a@b"
                                              << "not an address"
                                              << "not an address";
        QTest::newRow("secret") << "WebsocketEventSource.password!"
                                << "pw"
                                << "pw"
                                << "pw2"
                                << "pw2";
        QTest::newRow("file") << "Logger.filename"
                              << "/a.log"
                              << "/a.log"
                              << "/b.log"
                              << "/b.log";
        QTest::newRow("int") << "Pomodoro.long_break_each"
                             << "4"
                             << "4"
                             << "7"
                             << "7";
        // The spin box cuts the stored 150 down to its maximum of 100. The getter then gives 100
        // while the settings still hold 150, and this difference must not count as an edit.
        QTest::newRow("int above its maximum") << "Application.alarm_sound_volume"
                                               << "150"
                                               << "100"
                                               << "20"
                                               << "20";
        QTest::newRow("bool") << "Application.show_toolbar"
                              << "True"
                              << "True"
                              << "False"
                              << "False";
        // Only the exact text True loads as checked. In lower case it loads as False, so the edit
        // to True is a real change against what the editor showed.
        QTest::newRow("bool in lower case") << "Application.show_toolbar"
                                            << "true"
                                            << "False"
                                            << "True"
                                            << "True";
        QTest::newRow("choice") << "Logger.level"
                                << "ERROR"
                                << "ERROR"
                                << "DEBUG"
                                << "DEBUG";
        // A stored level that the list does not offer leaves the box on ERROR. The dialog shows
        // this without offering to save it, so the unknown value stays stored until the user picks
        // another entry.
        QTest::newRow("choice not among the entries") << "Logger.level"
                                                      << "TRACE"
                                                      << "ERROR"
                                                      << "WARNING"
                                                      << "WARNING";
        // The command is trimmed on its way out of the table, so the two blanks on either side of
        // echo are gone from the saved text.
        QTest::newRow("key-value") << "Integration.callbacks"
                                   << "{}"
                                   << "{}"
                                   << R"({"MockSettings.AfterSettingsChanged": "  echo  "})"
                                   << R"({"MockSettings.AfterSettingsChanged": "echo"})";
        QTest::newRow("key") << "Source.encryption_key!"
                             << "k1"
                             << "k1"
                             << "k2"
                             << "k2";
    }
    /// The editor shows what it can of the stored value, which is no edit; a value put in
    /// through the setter is reported like an edit and saved in the getter's form.
    void editor_load_and_save() {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        QFETCH(QString, saved);
        auto settings = make_settings({{id, stored}, {S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        test::DialogFixture fixture(settings);
        // Attached before the dialog is built, so that a write during construction would raise the
        // count checked after Apply above one.
        Writes writes(*settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        QCOMPARE(dialog.getters().value(id)(), shown);
        // The baseline is what the editor shows after loading and not what is stored. Otherwise a
        // dialog opened over an out-of-range or unknown value would offer to save before the user
        // has done anything.
        QVERIFY(dialog._changed_options().isEmpty());
        QVERIFY(!can_save(dialog));

        // Saving a changed key asks for a confirmation. Only the row of that type queues an
        // answer; for the others a question would be unexpected and fail through the fixture.
        if (settings->get_type(id) == u"key")
            Prompts::set_next_answer(PromptButton::Yes);
        // The key-value setter fills cells; the others show the value as it is.
        edit(dialog, id, edited);
        QCOMPARE(dialog._changed_options(), QStringList{id});
        QVERIFY(can_save(dialog));
        box_button(dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(writes.values().size(), 1);
        // The map holds the edited key alone: the encryption flag that was stored beforehand is
        // not written again.
        QCOMPARE(writes.values().first(), texts({{id, saved}}));
        QCOMPARE(settings->get(id), saved);
        QVERIFY(!can_save(dialog));
        // An answer left over would mean that the key row was saved without its question, which
        // none of the earlier checks would notice.
        QCOMPARE(Prompts::pending_answers(), 0);
    }

    // The first column is the environment variable to set, empty for none. The SNAP row expects
    // the line to stay enabled: that variable alone does not count as a sandbox for this editor.
    void file_editor_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("edit_enabled");
        QTest::newRow("no sandbox") << "" << true;
        QTest::newRow("Flatpak") << "container" << false;
        QTest::newRow("AppImage") << "APPIMAGE" << false;
        QTest::newRow("Snap") << "SNAP" << true;
    }
    /// In a sandbox only the file dialog may name the file: the line is disabled, Browse is
    /// not, and a chosen path is reported like an edit.
    void file_editor() {
        QFETCH(QString, variable);
        QFETCH(bool, edit_enabled);
        FakeEnvironment environment;
        if (!variable.isEmpty())
            environment.set(variable, QStringLiteral("1"));
        // The fake environment must be in force before the dialog is built, and the named object
        // keeps it so until the end of the function. An unnamed temporary would end the override
        // at once.
        const EnvironmentOverride use(environment);
        auto settings = make_settings({{S::LOGGER_FILENAME, "/old.log"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* line = part<QLineEdit>(dialog, "Logger.filename-edit");
        auto* browse = part<QPushButton>(dialog, "Logger.filename-button");
        QCOMPARE(line->isEnabled(), edit_enabled);
        QVERIFY(browse->isEnabled());
        QCOMPARE(browse->text(), "Browse...");

        Prompts::set_next_path(std::nullopt);
        browse->click();
        // The stored path is offered as the starting point of the file dialog, and the cancelled
        // dialog leaves both the line and the state of the buttons as they were.
        QCOMPARE(Prompts::history().last().text, "/old.log");
        QVERIFY(!can_save(dialog));
        Prompts::set_next_path(QStringLiteral("/new.log"));
        // The line edit may be disabled here, as in the Flatpak row, and still takes the chosen
        // path: disabling it keeps the keyboard out, not a change made by the program.
        browse->click();
        QCOMPARE(line->text(), "/new.log");
        QVERIFY(can_save(dialog));
    }

    // One row for each of three kinds of editor, a line, a check box and a number, because the
    // comparison with the baseline uses the text that each getter produces.
    void the_same_text_keeps_apply_and_save_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("other");
        QTest::newRow("text") << "WebsocketEventSource.url"
                              << "ws://elsewhere";
        QTest::newRow("flag") << "Application.show_toolbar"
                              << "False";
        QTest::newRow("number") << "Pomodoro.long_break_each"
                                << "9";
    }
    /// Edited back to the baseline: no change, unless another option still differs.
    void the_same_text_keeps_apply_and_save() {
        QFETCH(QString, id);
        QFETCH(QString, other);
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Read from the getter and not from the settings, so that the way back leads to the
        // baseline in the very form in which the dialog compares it.
        const QString original = dialog.getters().value(id)();
        edit(dialog, id, other);
        QVERIFY(can_save(dialog));
        edit(dialog, id, original);
        QVERIFY(!can_save(dialog));

        // Second round with another option left changed. Going back on the first one must take
        // only that option off the list; a dialog that looked just at the option edited last would
        // switch Apply and Save off here.
        edit(dialog, S::APPLICATION_FEATURE_TAGS, "False");
        edit(dialog, id, other);
        edit(dialog, id, original);
        QVERIFY(can_save(dialog));
        QCOMPARE(dialog._changed_options(), QStringList{S::APPLICATION_FEATURE_TAGS});
    }

    /// After Apply the applied values are what the user starts from: an edit back to the value
    /// from before Apply is a change, and Save writes it.
    void an_edit_back_after_apply_is_saved() {
        auto settings = make_settings({{S::APPLICATION_SHOW_TOOLBAR, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Shown so that the later checks mean something: Apply must leave the window open, while
        // Save hides it.
        dialog.show();
        edit(dialog, S::APPLICATION_SHOW_TOOLBAR, "False");
        box_button(dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(settings->get(S::APPLICATION_SHOW_TOOLBAR), "False");
        QVERIFY(!can_save(dialog));
        QVERIFY(dialog.isVisible());

        // Attached after the Apply, so the list below holds nothing but what Save writes.
        Writes writes(*settings);
        edit(dialog, S::APPLICATION_SHOW_TOOLBAR, "True");
        QVERIFY(can_save(dialog));
        box_button(dialog, QDialogButtonBox::Save)->click();
        // True was the value when the dialog opened. Had Apply not moved the baseline to False,
        // this edit would look like no change and the settings would keep False.
        QCOMPARE(writes.values(), QList<Params>{texts({{S::APPLICATION_SHOW_TOOLBAR, "True"}})});
        QCOMPARE(settings->get(S::APPLICATION_SHOW_TOOLBAR), "True");
        QVERIFY(dialog.isHidden());
    }

    void every_editor_loads_without_a_report() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        // Capturing has to begin before the constructor runs, as it is the loading of the editors
        // that is watched here.
        test::LogCapture log;
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Only the editors that report their load (fonts, durations) may have spoken.
        for (const QString& line : log.messages())
            if (line.startsWith(u"Changed "))
                QVERIFY2(line.contains(u"font_") || line.contains(u"Pomodoro."), qPrintable(line));
        // Even the editors that do report their load leave nothing to save, because a report is
        // followed by a comparison with the baseline.
        QVERIFY(!can_save(dialog));
    }

    // --- Changes made elsewhere ---

    /// The dialog never writes back what it did not edit: values stored while it is open
    /// (window size, hidden completed items, last backlog, tutorial, a completed sign-in) stay.
    void a_save_keeps_what_changed_elsewhere() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        const Params elsewhere = texts({{S::APPLICATION_WINDOW_WIDTH, "911"},
                                        {S::APPLICATION_HIDE_COMPLETED, "True"},
                                        {S::APPLICATION_LAST_SELECTED_BACKLOG, "b-7"},
                                        {S::APPLICATION_COMPLETED_TUTORIAL_STEPS, "1,2"},
                                        {S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN, "tok"},
                                        {S::LOGGER_LEVEL, "DEBUG"}});
        // Stored behind the back of the open dialog. The log level has a visible editor that now
        // shows an outdated value, which is the hard case: neither may that difference enable Save
        // nor may the outdated value be written back.
        settings->set(elsewhere);
        QVERIFY(!can_save(dialog));
        Writes writes(*settings);
        edit(dialog, S::APPLICATION_SHOW_TOOLBAR, "False");
        box_button(dialog, QDialogButtonBox::Save)->click();
        // One set with one key. A dialog that wrote all its editors would bring back the old
        // window width, token and log level, which the loop after this checks one by one.
        QCOMPARE(writes.values(), QList<Params>{texts({{S::APPLICATION_SHOW_TOOLBAR, "False"}})});
        for (const auto& [key, value] : elsewhere)
            QCOMPARE(settings->get(key), value.to_string());
        QVERIFY(dialog.isHidden());
    }

    /// Rows that are never shown are never written, even when their editor changed.
    void never_shown_rows_are_never_written() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Set on the widgets themselves, as these rows are hidden and no user could reach them.
        // The dialog still leaves them out of its list of changes, so a stray value in a hidden
        // editor never reaches the settings.
        part<QSpinBox>(dialog, S::APPLICATION_WINDOW_WIDTH)->setValue(1234);
        part<QLineEdit>(dialog, S::SOURCE_ENCRYPTION_KEY_CACHE)->setText("other");
        QVERIFY(dialog._changed_options().isEmpty());
        QVERIFY(!can_save(dialog));
        Writes writes(*settings);
        QVERIFY(dialog._save_settings());
        // The list has one entry, an empty map: saving without changes still calls set once, with
        // nothing in it. An empty list here would mean that set was not called at all.
        QCOMPARE(writes.values(), (QList<Params>{Params()}));
        QCOMPARE(settings->get(S::APPLICATION_WINDOW_WIDTH), "700");
    }

    /// Editors that report their load (a duration out of its bounds, a font) while the tabs
    /// are built run no visibility pass, which would read values that have no editor yet.
    void a_dialog_with_reporting_editors_builds() {
        // 9000 seconds lie above the limit of two hours, so the editor cuts the value down while
        // it loads and reports a change. The unknown font family does the same for the font
        // editor.
        auto settings = make_settings({{S::POMODORO_DEFAULT_WORK_DURATION, "9000"},
                                       {S::APPLICATION_FONT_MAIN_FAMILY, "No Such Family"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Two hours are 7200 seconds, the upper end of this editor, shown in place of the stored
        // 9000. The difference is not offered for saving.
        QCOMPARE(dialog.getters().value(S::POMODORO_DEFAULT_WORK_DURATION)(), "7200");
        QVERIFY(!can_save(dialog));
        // The visibility rules did run once the dialog was complete: the row of the data file is
        // shown for the default source.
        QVERIFY(!part<QWidget>(dialog, "FileEventSource.filename")->isHidden());
    }

    // --- Key warning and secrets ---

    void key_warning_data() {
        // The rows cover both answers with and without readable data. The wording of the question
        // depends on the last column, while what is written depends on the answer alone.
        QTest::addColumn<PromptButton>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("confirmed") << PromptButton::Yes << true << false;
        QTest::newRow("refused") << PromptButton::Cancel << false << false;
        QTest::newRow("data unreadable, confirmed") << PromptButton::Yes << true << true;
        QTest::newRow("data unreadable, refused") << PromptButton::Cancel << false << true;
    }
    /// Password and key changed: one question, for the key; refused, nothing is written and the
    /// dialog stays open with its edits. While the data file cannot be decrypted, entering the
    /// passphrase it was written with is the way back: the question says so, and warns against
    /// nothing.
    void key_warning() {
        QFETCH(PromptButton, answer);
        QFETCH(bool, written);
        QFETCH(bool, unreadable);
        auto settings = make_settings({{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Told to the dialog from outside and before the save, since the dialog picks the wording
        // of the question at the moment it asks.
        dialog.set_data_unreadable(unreadable);
        dialog.show();
        // Two secrets are changed in one save. The password brings no question of its own, which
        // the count of one in the history shows; as a single answer is queued, a second question
        // would also fail through the fixture.
        part<QLineEdit>(dialog, "WebsocketEventSource.password!")->setText("new password");
        part<QLineEdit>(dialog, "Source.encryption_key!-edit")->setText("new key");
        Writes writes(*settings);
        Prompts::set_next_answer(answer);
        box_button(dialog, QDialogButtonBox::Save)->click();
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record warning = Prompts::history().first();
        QCOMPARE(warning.title, "Change End-to-end encryption key?");
        QCOMPARE(warning.buttons, PromptButton::Yes | PromptButton::Cancel);
        if (unreadable) {
            QCOMPARE(warning.text,
                     "The encrypted lines of the data file cannot be decrypted with the current "
                     "End-to-end encryption key, and no change is saved until they can.\n\nEnter "
                     "the passphrase they were written with: the data file is then read again "
                     "with it. Another passphrase changes nothing in the data file.\n\nThe key "
                     "is only stored on your computer: keep a copy in a safe place.");
            // The icon goes with the text: a question while the new passphrase may bring the data
            // back, a warning while it replaces a key that works.
            QCOMPARE(warning.icon, PromptIcon::Question);
        } else {
            QVERIFY(warning.text.startsWith(
                u"WARNING: You are about to change the End-to-end encryption key! Read this"));
            QCOMPARE(warning.icon, PromptIcon::Warning);
        }
        if (written) {
            // Password and key go out in one set, so no listener ever sees one without the other.
            // The key's cache, whose hidden editor follows the key, is not part of the write.
            QCOMPARE(writes.values(),
                     QList<Params>{texts({{S::WEBSOCKETEVENTSOURCE_PASSWORD, "new password"},
                                          {S::SOURCE_ENCRYPTION_KEY, "new key"}})});
            QVERIFY(dialog.isHidden());
        } else {
            // The password is held back together with the key: a refusal stops the whole save and
            // not just the option that was asked about.
            QVERIFY(writes.calls.isEmpty());
            QVERIFY(dialog.isVisible());
            QVERIFY(can_save(dialog));
            QCOMPARE(part<QLineEdit>(dialog, "Source.encryption_key!-edit")->text(), "new key");
        }
    }

    void turning_encryption_on_says_what_stays_in_clear_text_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("confirmed") << PromptButton::Ok;
        QTest::newRow("cancelled") << PromptButton::Cancel;
    }
    /// The lines written so far stay as they are: the question says so and names Compress,
    /// which rewrites them encrypted and keeps them in clear text in its backup. Cancelled,
    /// nothing is written.
    void turning_encryption_on_says_what_stays_in_clear_text() {
        QFETCH(PromptButton, answer);
        auto settings = make_settings({{S::APPLICATION_FEATURE_KEYRING, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        edit(dialog, S::SOURCE_ENCRYPTION_ENABLED, "True");
        // Attached after the edit, so the list holds what Apply writes. For the cancelled row it
        // has to stay empty, although the edit itself remains in the dialog.
        Writes writes(*settings);
        Prompts::set_next_answer(answer);
        box_button(dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record question = Prompts::history().first();
        QCOMPARE(question.title, "Turn on encryption?");
        QCOMPARE(question.text,
                 "From now on, every change is written to the data file encrypted.\n\nWhat the "
                 "data file holds already stays in clear text. To encrypt it as well, click "
                 "Compress in Settings > Connection once encryption is on: it rewrites the data "
                 "file encrypted, and keeps the earlier clear-text lines in a backup file beside "
                 "the data file, which you may delete once you have checked your data.");
        QCOMPARE(question.buttons, PromptButton::Ok | PromptButton::Cancel);
        if (answer == PromptButton::Ok) {
            // A confirmed change writes the flag alone: the dialog does not touch the key or the
            // data file in this step, which is why the question points to Compress.
            QCOMPARE(writes.values(),
                     QList<Params>{texts({{S::SOURCE_ENCRYPTION_ENABLED, "True"}})});
        } else {
            QVERIFY(writes.calls.isEmpty());
            // Cancelling is not an undo. The edit stays in place and can be applied with another
            // click.
            QVERIFY(can_save(dialog));
        }
    }

    void turning_encryption_off_says_what_compress_does_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("confirmed") << PromptButton::Ok;
        QTest::newRow("cancelled") << PromptButton::Cancel;
    }
    /// The encrypted lines stay encrypted and readable with the kept passphrase: the question
    /// says so and names Compress, which then rewrites them in clear text. Cancelled, nothing
    /// is written.
    void turning_encryption_off_says_what_compress_does() {
        QFETCH(PromptButton, answer);
        // Encryption has to be on from the start here, so that setting the flag to False is a
        // change against the baseline and leads to the question.
        auto settings = make_settings(
            {{S::APPLICATION_FEATURE_KEYRING, "True"}, {S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        // Turning encryption off edits the same option as the test before, and the direction of
        // the change decides which of the two questions appears.
        edit(dialog, S::SOURCE_ENCRYPTION_ENABLED, "False");
        Writes writes(*settings);
        Prompts::set_next_answer(answer);
        box_button(dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record question = Prompts::history().first();
        QCOMPARE(question.title, "Turn off encryption?");
        QCOMPARE(question.text,
                 "From now on, every change is written to the data file in clear text.\n\nWhat "
                 "the data file holds already stays encrypted, and Larkwell reads it with the "
                 "passphrase kept in the keyring: keep that passphrase. Compress in Settings > "
                 "Connection, clicked while encryption is off, rewrites the data file with every "
                 "encrypted line in clear text, and keeps the encrypted lines in a backup file "
                 "beside the data file.");
        QCOMPARE(question.buttons, PromptButton::Ok | PromptButton::Cancel);
        if (answer == PromptButton::Ok) {
            // Only the flag is written and the key is not cleared, in line with the promise in the
            // text that the lines already encrypted stay readable with the kept passphrase.
            QCOMPARE(writes.values(),
                     QList<Params>{texts({{S::SOURCE_ENCRYPTION_ENABLED, "False"}})});
        } else {
            QVERIFY(writes.calls.isEmpty());
            QVERIFY(can_save(dialog));
        }
    }

    /// Typing the key reports it twice (key, then its cache), but only the cache editor's own
    /// value counts: typed back to its stored text, nothing is left to save and no warning
    /// comes.
    void key_editor_reports_its_companion() {
        auto settings = make_settings({{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        test::LogCapture log;
        auto* edit = part<QLineEdit>(dialog, "Source.encryption_key!-edit");
        // A single setText emits a single change signal, so the two log lines that follow come
        // from one edit: the key first and then its companion, both masked.
        edit->setText(edit->text() + u'x');
        QCOMPARE(log.messages(), (QStringList{"Changed Source.encryption_key! to *****",
                                              "Changed Source.encryption_key_cache! to *****"}));
        QVERIFY(can_save(dialog));
        // This constant is the key that the mock settings started with. The comparison with the
        // baseline is by text, so it does not matter that the line was changed in between.
        edit->setText(MockSettings::FIXED_ENCRYPTION_KEY);
        QVERIFY(!can_save(dialog));
        // A save with nothing changed succeeds and asks nothing. The key warning depends on a
        // difference from the stored key and not on whether the line was touched.
        QVERIFY(dialog._save_settings());
        QVERIFY(Prompts::history().isEmpty());
    }

    void key_editor_starts_masked_and_only_its_button_reveals() {
        auto settings = make_settings({{S::SOURCE_ENCRYPTION_ENABLED, "True"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* edit = part<QLineEdit>(dialog, "Source.encryption_key!-edit");
        auto* button = part<QPushButton>(dialog, "Source.encryption_key!-button");
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(button->text(), "Show");
        button->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(button->text(), "Hide");
        // A value that comes in from outside replaces the text but leaves the echo mode alone.
        // Masking again here would leave the button saying Hide over a line that is already
        // hidden.
        dialog._value_changed_externally(S::SOURCE_ENCRYPTION_KEY, "pushed");
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        button->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(button->text(), "Show");
        // These secrets have a plain masked line. Two of them have no visible row in the usual
        // set-up but are masked all the same, as visibility is decided separately from the kind of
        // editor.
        for (const char* secret :
             {"WebsocketEventSource.password!", "WebsocketEventSource.refresh_token!",
              "Source.encryption_key_cache!"})
            QCOMPARE(part<QLineEdit>(dialog, secret)->echoMode(), QLineEdit::Password);
        // Masking concerns the display only: the getter gives the real text, which the dialog
        // needs for comparing and saving.
        QCOMPARE(dialog.getters().value(S::SOURCE_ENCRYPTION_KEY_CACHE)(),
                 MockSettings::FIXED_ENCRYPTION_KEY_CACHE);
    }

    // Two secrets and one ordinary option go through the same path, so the last row shows that the
    // value is really logged when nothing asks for a mask.
    void debug_lines_mask_secrets_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("password") << "WebsocketEventSource.password!"
                                  << "Update the setting display of "
                                     "WebsocketEventSource.password! to *****";
        QTest::newRow("refresh token") << "WebsocketEventSource.refresh_token!"
                                       << "Update the setting display of "
                                          "WebsocketEventSource.refresh_token! to *****";
        QTest::newRow("plain") << "WebsocketEventSource.url"
                               << "Update the setting display of WebsocketEventSource.url to "
                                  "s3cr3t";
    }
    void debug_lines_mask_secrets() {
        QFETCH(QString, id);
        QFETCH(QString, line);
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        test::LogCapture log;
        // This one call leaves two traces: the dialog logs that it updates the display, and then
        // the editor, whose text has changed, reports the change. Both lines have to mask the
        // value.
        dialog._value_changed_externally(id, "s3cr3t");
        QCOMPARE(log.messages().first(), line);
        const QString change = log.messages().at(1);
        // The expectation is taken from is_secret_key, so the check reads: the value appears in
        // the second line exactly when the option is not secret.
        QCOMPARE(change.contains(u"s3cr3t"), !is_secret_key(id));
    }

    // --- Buttons of the box ---

    void reset_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("cancelled") << PromptButton::Cancel;
        QTest::newRow("confirmed") << PromptButton::Ok;
    }
    /// Reset keeps the data file and its encryption, says so, announces nothing and closes;
    /// cancelled, it changes nothing and keeps the edits.
    void reset() {
        QFETCH(PromptButton, answer);
        // The first three options are the ones that a reset must keep, the log level is one that
        // it must drop. Each differs from what a full reset would leave, so a mistake in either
        // direction shows.
        auto settings = make_settings({{S::SOURCE_ENCRYPTION_ENABLED, "True"},
                                       {S::APPLICATION_FEATURE_KEYRING, "True"},
                                       {S::FILEEVENTSOURCE_FILENAME, "/home/me/my backlogs.txt"},
                                       {S::LOGGER_LEVEL, "DEBUG"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        // An edit that is still open, so that the cancelled row can show that it survives the
        // question.
        edit(dialog, S::APPLICATION_SHOW_TOOLBAR, "False");
        Writes writes(*settings);
        Prompts::set_next_answer(answer);
        box_button(dialog, QDialogButtonBox::Reset)->click();
        const Prompts::Record question = Prompts::history().first();
        QCOMPARE(question.title, "Confirmation");
        QCOMPARE(question.text, "Are you sure you want to reset settings to their default "
                                "values, including data source connection?\n\nThe data file "
                                "stays /home/me/my backlogs.txt, and its encryption stays as it "
                                "is.");
        QCOMPARE(question.buttons, PromptButton::Ok | PromptButton::Cancel);
        // Cancel is the default button, so pressing Enter by habit does not reset anything.
        QCOMPARE(question.default_button, PromptButton::Cancel);
        // Holds for both answers. A confirmed reset changes the settings without the event that a
        // normal set sends, which is why the values are checked on the settings themselves below.
        QVERIFY(writes.calls.isEmpty());
        if (answer == PromptButton::Ok) {
            QVERIFY(dialog.isHidden());
            // WARNING is the default level, so the stored DEBUG is gone.
            QCOMPARE(settings->get(S::LOGGER_LEVEL), "WARNING");
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_ENABLED), "True");
            QCOMPARE(settings->get(S::FILEEVENTSOURCE_FILENAME), "/home/me/my backlogs.txt");
            // The key and its cache have to stay along with the encryption flag: with the flag
            // kept and the key lost, the data file could no longer be read.
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), MockSettings::FIXED_ENCRYPTION_KEY);
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE),
                     MockSettings::FIXED_ENCRYPTION_KEY_CACHE);
            QCOMPARE(settings->get(S::APPLICATION_FEATURE_KEYRING), "True");
            // After the reset the source type counts as not set: the default is what a lookup
            // falls back on, not a value that the reset stores.
            QVERIFY(!settings->is_set(S::SOURCE_TYPE));
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(settings->get(S::LOGGER_LEVEL), "DEBUG");
            QVERIFY(can_save(dialog));
        }
    }

    void close_drops_edits_without_a_question() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        {
            // The first dialog lives in a scope of its own and is destroyed before the second is
            // built, so the value read afterwards can only come from the settings.
            SettingsDialog dialog(nullptr, settings, std::nullopt);
            dialog.show();
            edit(dialog, S::LOGGER_LEVEL, "DEBUG");
            box_button(dialog, QDialogButtonBox::Close)->click();
            QVERIFY(dialog.isHidden());
        }
        QCOMPARE(settings->get(S::LOGGER_LEVEL), "WARNING");
        SettingsDialog next(nullptr, settings, std::nullopt);
        QCOMPARE(next.getters().value(S::LOGGER_LEVEL)(), "WARNING");
        QVERIFY(Prompts::history().isEmpty());
    }

    // --- Button rows and their actions ---

    void a_button_without_an_action_is_not_available_data() {
        // The two rows are the two ways for a button to lack an action: the dialog was given no
        // mapping at all, or the mapping has an entry only for another button.
        QTest::addColumn<bool>("with_mapping");
        QTest::newRow("no mapping") << false;
        QTest::newRow("not in the mapping") << true;
    }
    void a_button_without_an_action_is_not_available() {
        QFETCH(bool, with_mapping);
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog::ButtonsMapping mapping;
        // Without this assignment the mapping stays empty as an optional, which is a different
        // state from a list that lacks the button.
        if (with_mapping)
            mapping = QList<std::pair<QString, SettingsDialog::ButtonHandler>>{
                {S::FILEEVENTSOURCE_COMPRESS,
                 [](const Params&, const SettingsDialog::DisplayCallback&) { return true; }}};
        SettingsDialog dialog(nullptr, settings, mapping);
        dialog.show();
        // The box has a single button, and its answer must be queued all the same, as a box
        // without one would end in the fixture's failure.
        Prompts::set_next_answer(PromptButton::Close);
        part<QPushButton>(dialog, S::FILEEVENTSOURCE_REPAIR)->click();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, "Not available");
        QCOMPARE(Prompts::history().first().text, "This button doesn't do anything");
        QCOMPARE(Prompts::history().first().buttons, PromptButton::Close);
        // A button without an action counts as one whose action did not succeed: the dialog stays
        // open.
        QVERIFY(dialog.isVisible());
    }

    /// A sign-in that completes later: its values become baselines, the rows follow, nothing
    /// is left to save; once the dialog is gone, the callback does nothing.
    void a_late_sign_in_reaches_the_dialog_while_it_exists() {
        // The user name is that of the local user, which for the dialog means that nobody is
        // signed in: the sign-in button is shown and the sign-out button hidden.
        auto settings = make_settings({{S::SOURCE_TYPE, "hosted-main"},
                                       {S::WEBSOCKETEVENTSOURCE_USERNAME, LOCAL_USER_IDENTITY}});
        test::DialogFixture fixture(settings);
        // Keeps a copy of the callback beyond the handler's own call, as a real sign-in does while
        // the browser is open. The copy even outlives the dialog, which the end of this test makes
        // use of.
        SettingsDialog::DisplayCallback later;
        Params seen;
        SettingsDialog::ButtonsMapping mapping =
            QList<std::pair<QString, SettingsDialog::ButtonHandler>>{
                {S::WEBSOCKETEVENTSOURCE_AUTHENTICATE,
                 [&](const Params& values, const SettingsDialog::DisplayCallback& callback) {
                     seen = values;
                     later = callback;
                     // False keeps the dialog open, so that the result of the sign-in has a dialog
                     // to arrive in.
                     return false;
                 }}};
        auto dialog = std::make_unique<SettingsDialog>(nullptr, settings, mapping);
        dialog->show();
        QVERIFY(!part<QWidget>(*dialog, S::WEBSOCKETEVENTSOURCE_AUTHENTICATE)->isHidden());
        QVERIFY(part<QWidget>(*dialog, S::WEBSOCKETEVENTSOURCE_LOGOUT)->isHidden());
        part<QPushButton>(*dialog, S::WEBSOCKETEVENTSOURCE_AUTHENTICATE)->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(seen.value(u"Source.type").to_string(), "hosted-main");
        // The handler receives the current value of each option that has a getter, edited or not,
        // so it can work with what the dialog shows and not with what is stored.
        QCOMPARE(seen.size(), dialog->getters().size());

        // The handler stores first, then reports.
        const Params stored = texts({{S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, "google"},
                                     {S::WEBSOCKETEVENTSOURCE_USERNAME, "ada@example.org"},
                                     {S::WEBSOCKETEVENTSOURCE_CONSENT, "False"},
                                     {S::WEBSOCKETEVENTSOURCE_REFRESH_TOKEN, "token"}});
        // The values are in the settings before the dialog hears of them, and each report then
        // moves the baseline along with the editor. That is why nothing is left to save at the
        // end, although several editors have changed.
        settings->set(stored);
        for (const auto& [key, value] : stored)
            later(key, value.to_string());
        // For a button the reported text becomes its caption. The sign-out button names the
        // account, so the handler has to send this line in addition to the stored values.
        later(S::WEBSOCKETEVENTSOURCE_LOGOUT, "Sign out <ada@example.org>");
        QCOMPARE(part<QPushButton>(*dialog, S::WEBSOCKETEVENTSOURCE_LOGOUT)->text(),
                 "Sign out <ada@example.org>");
        // The three buttons follow from the reported user name and sign-in type, with no edit by
        // the user: visibility is worked out again after a report from outside as well.
        QVERIFY(part<QWidget>(*dialog, S::WEBSOCKETEVENTSOURCE_AUTHENTICATE)->isHidden());
        QVERIFY(!part<QWidget>(*dialog, S::WEBSOCKETEVENTSOURCE_LOGOUT)->isHidden());
        QVERIFY(!part<QWidget>(*dialog, S::WEBSOCKETEVENTSOURCE_DELETE_ACCOUNT)->isHidden());
        QVERIFY(!can_save(*dialog));

        // Closed, it still takes the values; destroyed, nothing happens.
        dialog->close();
        // Closing only hides the dialog here, as the test owns it through a unique_ptr. The
        // editors still exist and take the value.
        later(S::WEBSOCKETEVENTSOURCE_USERNAME, "grace@example.org");
        QCOMPARE(dialog->getters().value(S::WEBSOCKETEVENTSOURCE_USERNAME)(), "grace@example.org");
        dialog.reset();
        // The widgets are gone by now. The callback has to notice that by itself, since the holder
        // of the copy has no way to know, and the test passes if this call simply returns.
        later(S::WEBSOCKETEVENTSOURCE_USERNAME, "nobody@example.org");
    }

    // The handler's result is the only thing that differs between the rows, so closing can depend
    // on nothing else.
    void a_true_result_closes_the_dialog_data() {
        QTest::addColumn<bool>("result");
        QTest::newRow("true") << true;
        QTest::newRow("false") << false;
    }
    void a_true_result_closes_the_dialog() {
        QFETCH(bool, result);
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog::ButtonsMapping mapping =
            QList<std::pair<QString, SettingsDialog::ButtonHandler>>{
                {S::FILEEVENTSOURCE_REPAIR,
                 [result](const Params&, const SettingsDialog::DisplayCallback&) {
                     return result;
                 }}};
        SettingsDialog dialog(nullptr, settings, mapping);
        dialog.show();
        part<QPushButton>(dialog, S::FILEEVENTSOURCE_REPAIR)->click();
        QCOMPARE(dialog.isHidden(), result);
    }

    void a_value_for_an_option_without_editor_is_a_lookup_error() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // An unknown id is a mistake of the calling code and is reported by an exception, unlike
        // an unfit value for a known option, which the editor adapts or ignores.
        QVERIFY_THROWS_EXCEPTION(LookupError,
                                 dialog._value_changed_externally("No.such_option", "x"));
    }

    // --- Special editors ---

    void from_total_seconds_data() {
        // The values are split into hours, minutes and seconds: 1500 is 25 minutes, and 3661 is
        // one hour, one minute and one second. 86399 is the last second that a time of day can
        // hold.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QTime>("time");
        QTest::newRow("1500") << qint64(1500) << QTime(0, 25, 0);
        QTest::newRow("3661") << qint64(3661) << QTime(1, 1, 1);
        QTest::newRow("86399") << qint64(86399) << QTime(23, 59, 59);
        QTest::newRow("1") << qint64(1) << QTime(0, 0, 1);
        // A QTime has no 24:00:00, so a full day gives the invalid QTime and not midnight. Callers
        // have to catch this case, as the duration editor does for a maximum of one day.
        QTest::newRow("a day") << qint64(86400) << QTime();
    }
    void from_total_seconds() {
        QFETCH(qint64, seconds);
        QFETCH(QTime, time);
        QCOMPARE(_from_total_seconds(seconds), time);
    }

    // Each row names the stored text, the seconds that the getter gives for it, and the upper end
    // of the editor, which comes from the limits of the option and differs between them.
    void duration_editor_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QTime>("maximum");
        QTest::newRow("in range") << "Pomodoro.default_work_duration"
                                  << "1500"
                                  << "1500" << QTime(2, 0, 0);
        // The fraction is cut off and not rounded: 90.9 gives 90.
        QTest::newRow("truncated") << "Pomodoro.default_work_duration"
                                   << "90.9"
                                   << "90" << QTime(2, 0, 0);
        // Zero is below the smallest duration allowed, so the editor moves it up to one second. An
        // empty duration can therefore not be left in the dialog.
        QTest::newRow("below the minimum") << "Pomodoro.default_rest_duration"
                                           << "0"
                                           << "1" << QTime(1, 0, 0);
        // A limit of 86400 seconds does not fit a QTime, so the editor ends at the last moment of
        // the day. The getter counts whole seconds and gives 86399 for it.
        QTest::newRow("a maximum of a day") << "Pomodoro.long_break_focus"
                                            << "86400"
                                            << "86399" << QTime(23, 59, 59, 999);
    }
    void duration_editor() {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QTime, maximum);
        auto settings = make_settings({{id, stored}, {S::POMODORO_LONG_BREAK_ALGORITHM, "smart"}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* edit = part<QTimeEdit>(dialog, id);
        QCOMPARE(edit->displayFormat(), "HH:mm:ss");
        QCOMPARE(edit->maximumTime(), maximum);
        QCOMPARE(dialog.getters().value(id)(), shown);
        // Cutting or raising the stored value while loading is no edit, the same rule as for the
        // spin boxes.
        QVERIFY(!can_save(dialog));
        test::LogCapture log(LogLevel::Error);
        dialog._value_changed_externally(id, "60");
        QCOMPARE(log.messages(),
                 QStringList{"Changing durations programmatically is not implemented yet"});
        QCOMPARE(dialog.getters().value(id)(), shown);
        // One minute set on the widget comes back as 60, so the getter gives plain seconds
        // whatever format the editor displays.
        edit->setTime(QTime(0, 1, 0));
        QCOMPARE(dialog.getters().value(id)(), "60");
        QVERIFY(can_save(dialog));
    }

    /// The start refuses a stored number out of its row's limits and a choice that its row does
    /// not offer: whatever the dialog writes passes, every default and each end of every
    /// number editor and every entry of every choice.
    void what_the_editors_write_passes_the_start() {
        // Every check runs with a named data file in the settings, so a refusal can only come from
        // the single option under test.
        const Texts data_file{{S::FILEEVENTSOURCE_FILENAME, "/data/larkwell-data.txt"}};
        auto settings = make_settings(data_file);
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // Tries one value on its own: it is stored, checked the way the start does it, and then
        // removed by going back to the data file alone. Without that step a value accepted earlier
        // would still be there while the next one is judged.
        const auto passes = [&settings, &data_file](const QString& id, const QString& value) {
            settings->set(texts({{id, value}}));
            try {
                check_stored_settings(*settings);
            } catch (const Error& e) {
                QFAIL(qPrintable(QStringLiteral("%1=%2: %3").arg(id, value, e.message())));
            }
            settings->clear();
            settings->set(texts(data_file));
        };
        int tried = 0;
        for (const SettingsCategory& category : settings->definitions()) {
            for (const SettingsRow& row : category.rows) {
                // A file's name is the user's: the dialog checks the data file itself.
                if (row.type == S::SEPARATOR || row.type == u"file" ||
                    !dialog.getters().contains(row.id))
                    continue;
                // Nothing but the data file is stored at this point, so the lookup gives the
                // default of the option. Text options are covered by this line alone, as they have
                // no ends or entries to try.
                passes(row.id, settings->get(row.id));
                QStringList written;
                // The kind of editor is found out by searching for the row's id under one widget
                // type after another. Each kind is driven through its widget and read back through
                // the getter, so what is checked is the text that a save would write and not the
                // number that was put in.
                if (auto* spin = dialog.findChild<QSpinBox*>(row.id)) {
                    for (const int value : {spin->minimum(), spin->maximum()}) {
                        spin->setValue(value);
                        written << dialog.getters().value(row.id)();
                    }
                } else if (auto* time = dialog.findChild<QTimeEdit*>(row.id)) {
                    // The ends are taken from the editor and not from the table, so the adaptation
                    // for a maximum of one day is part of the test.
                    for (const QTime& value : {time->minimumTime(), time->maximumTime()}) {
                        time->setTime(value);
                        written << dialog.getters().value(row.id)();
                    }
                } else if (auto* combo = dialog.findChild<QComboBox*>(row.id)) {
                    for (int i = 0; i < combo->count(); ++i) {
                        combo->setCurrentIndex(i);
                        written << dialog.getters().value(row.id)();
                    }
                }
                // The values were collected first and are checked only now, so the settings do not
                // change while the editor is being driven.
                for (const QString& value : std::as_const(written))
                    passes(row.id, value);
                // Defaults are not counted. The total below therefore says how many values were
                // really produced by number, duration and choice editors.
                tried += int(written.size());
            }
        }
        // The ends of the numbers and every choice of the table were written.
        QVERIFY2(tried > 60, qPrintable(QString::number(tried)));
    }

    /// The list follows the registry in registration order; unchanged, the getter gives the
    /// registry's own stored form; Clear empties the selected action.
    void shortcuts_editor() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        // Has to come before the settings are read: from here on the stored shortcuts are expected
        // to list all three actions of the fixture, with About present though it has no key.
        fixture.actions->all_actions_defined();
        const QString stored = settings->get(S::APPLICATION_SHORTCUTS);
        // The stored form names each action by its id.
        const auto shortcuts = [](const QString& settings, const QString& quit) {
            return QStringLiteral(R"({"%1": "%2", "%3": "%4", "%5": ""})")
                .arg(action_ids::application::SETTINGS, settings, action_ids::application::QUIT,
                     quit, action_ids::application::ABOUT);
        };
        QCOMPARE(stored, shortcuts(QStringLiteral("F10"), QStringLiteral("Ctrl+Q")));
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        QCOMPARE(dialog.getters().value(S::APPLICATION_SHORTCUTS)(), stored);
        auto* list = part<QComboBox>(dialog, "Application.shortcuts-list");
        // Three entries for the three actions that the fixture registers. The second is Quit,
        // which shows that the order is that of registration and not of the alphabet.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->itemText(1), "Quit");
        auto* edit = part<QKeySequenceEdit>(dialog, "Application.shortcuts-edit");
        // The first action is selected when the dialog opens, and the key editor already shows its
        // shortcut.
        QCOMPARE(edit->keySequence(), QKeySequence(Qt::Key_F10));
        list->setCurrentIndex(1);
        QCOMPARE(edit->keySequence(), QKeySequence(QStringLiteral("Ctrl+Q")));
        // Selecting another action loads its shortcut into the key editor, and that change of the
        // editor must not be taken for a change by the user.
        QVERIFY(!can_save(dialog));
        part<QPushButton>(dialog, "Application.shortcuts-button")->click();
        // Only the selected action has lost its key; the others are written out unchanged, because
        // the getter always gives the complete list.
        QCOMPARE(dialog.getters().value(S::APPLICATION_SHORTCUTS)(),
                 shortcuts(QStringLiteral("F10"), QString()));
        QVERIFY(can_save(dialog));
        test::LogCapture log(LogLevel::Error);
        dialog._value_changed_externally(S::APPLICATION_SHORTCUTS, "{}");
        QCOMPARE(log.messages(),
                 QStringList{"Changing shortcuts programmatically is not implemented yet"});
    }

    void font_editor_data() {
        // The macOS form of the editor can be forced, so both forms are tested on any system. The
        // last column is the state of its check box and has no meaning for the plain form.
        QTest::addColumn<bool>("macos");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("other systems") << false << "Noto Sans" << false;
        QTest::newRow("macOS, a family") << true << "Noto Sans" << false;
        QTest::newRow("macOS, the system font") << true << ".AppleSystemUIFont" << true;
    }
    void font_editor() {
        QFETCH(bool, macos);
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        auto settings = make_settings({{S::APPLICATION_FONT_MAIN_FAMILY, stored}});
        test::DialogFixture fixture(settings);
        // A static switch that matters while the dialog is built. It is put back right after the
        // constructor, before any check can return early, so that no later test gets the macOS
        // form by accident.
        SettingsDialog::force_macos_font_editor = macos;
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        SettingsDialog::force_macos_font_editor = false;
        QWidget* editor = part<QWidget>(dialog, S::APPLICATION_FONT_MAIN_FAMILY);
        // The two forms differ in what carries the row's id: the font box itself, or a container
        // that holds a font box and a check box. The cast therefore fails exactly for the macOS
        // form.
        auto* fonts = qobject_cast<QFontComboBox*>(editor);
        auto* check = editor->findChild<QCheckBox*>();
        QCOMPARE(!fonts, macos);
        if (!macos) {
            // Compared with the font that the box really selected and not with the stored name,
            // since the family may not be installed where the test runs.
            QCOMPARE(dialog.getters().value(S::APPLICATION_FONT_MAIN_FAMILY)(),
                     fonts->currentFont().family());
            return;
        }
        fonts = editor->findChild<QFontComboBox*>();
        QCOMPARE(check->text(), "Use macOS system font");
        QCOMPARE(check->isChecked(), checked);
        QCOMPARE(fonts->isEnabled(), !checked);
        const QString family = fonts->currentFont().family();
        // While the box is checked, the getter gives the name of the system font and ignores the
        // disabled list. Otherwise it gives the family selected in the list.
        QCOMPARE(dialog.getters().value(S::APPLICATION_FONT_MAIN_FAMILY)(),
                 checked ? ".AppleSystemUIFont" : family);
        // Switching in both directions is covered by the two macOS rows. The family read before
        // the switch must come back when the check is removed, so the list keeps its selection
        // while it is disabled.
        check->setChecked(!checked);
        QCOMPARE(fonts->isEnabled(), checked);
        QCOMPARE(dialog.getters().value(S::APPLICATION_FONT_MAIN_FAMILY)(),
                 checked ? family : ".AppleSystemUIFont");
    }

    void key_value_editor_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "{}"
                               << "{}";
        // An event whose command is only blanks is left out of the result, and the other command
        // is trimmed. The stored text is therefore not the text shown, although nothing was
        // edited.
        QTest::newRow("blanks only and untrimmed")
            << R"({"MockSettings.BeforeSettingsChanged": "   ", "MockSettings.AfterSettingsChanged": " run "})"
            << R"({"MockSettings.AfterSettingsChanged": "run"})";
        // The table has no row for these two events, yet their commands must not be lost. They
        // follow the known events in the order in which they were stored: Later before Early, not
        // sorted.
        QTest::newRow("events without a row are kept after the rows")
            << R"({"Later.Event": "b", "MockSettings.AfterSettingsChanged": "a", "Early.Event": "c"})"
            << R"({"MockSettings.AfterSettingsChanged": "a", "Later.Event": "b", "Early.Event": "c"})";
    }
    void key_value_editor() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto settings = make_settings({{S::INTEGRATION_CALLBACKS, stored}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* table = part<QTableWidget>(dialog, S::INTEGRATION_CALLBACKS);
        QStringList events;
        for (int row = 0; row < table->rowCount(); ++row)
            events << table->item(row, 0)->text();
        // Works on a copy of the list, since sorting through the pointer would reorder the
        // configuration inside the settings. The table itself has to show the events in
        // alphabetical order.
        QStringList sorted = *settings->get_configuration(S::INTEGRATION_CALLBACKS);
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(events, sorted);
        // The event names in the first column are fixed; only the command beside them can be
        // typed.
        QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(table->item(0, 1)->flags() & Qt::ItemIsEditable);
        QCOMPARE(dialog.getters().value(S::INTEGRATION_CALLBACKS)(), shown);
        // Dropping blanks and reordering while loading change the text but are no edit, because
        // the baseline is the getter's own text.
        QVERIFY(!can_save(dialog));

        const int row = int(events.indexOf("MockSettings.AfterSettingsChanged"));
        // Writes into the cell as finishing an edit in the table would, so the report from the
        // table to the dialog is part of the test.
        table->item(row, 1)->setText("edited");
        QVERIFY(can_save(dialog));
        QVERIFY(dialog._save_settings());
        const QString saved = settings->get(S::INTEGRATION_CALLBACKS);
        QVERIFY(saved.contains(R"("MockSettings.AfterSettingsChanged": "edited")"));
        // After a real edit of another row, the commands without a row are still written, at the
        // end and in their old order.
        if (stored.contains(u"Later.Event"))
            QVERIFY(saved.endsWith(R"("Later.Event": "b", "Early.Event": "c"})"));
    }

    void a_choice_entry_with_a_colon() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        // An entry has the form value, colon, display text, so a colon inside either part is
        // written as two dollar signs. This entry is split at its one real colon into hw:1 and
        // Card : one. It is added to the list that the settings hold, and before the dialog is
        // built, which reads the entries then.
        settings->get_configuration(S::APPLICATION_AUDIO_OUTPUT)
            ->append(QStringLiteral("hw$$1:Card $$ one"));
        settings->set(texts({{S::APPLICATION_AUDIO_OUTPUT, "hw:1"}}));
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* combo = part<QComboBox>(dialog, S::APPLICATION_AUDIO_OUTPUT);
        QCOMPARE(combo->currentText(), "Card : one");
        // The getter gives the value with its colon restored. Left as two dollar signs it would
        // not match the stored hw:1, and the box would not have found its entry.
        QCOMPARE(dialog.getters().value(S::APPLICATION_AUDIO_OUTPUT)(), "hw:1");
    }

    // --- Checks before a save ---

    void a_shortcut_of_another_action_is_not_saved_data() {
        // Id and keys describe the edit made in the dialog. The other two columns say where the
        // action that holds the key lives and which refusal is expected.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("holder_elsewhere"); // the holder is in another window
        QTest::addColumn<QString>("text");          // the refusal; empty: saved
        QTest::newRow("the key of another action")
            << action_ids::application::SETTINGS << "Ctrl+Q" << false
            << "\"Settings\" cannot have the shortcut Ctrl+Q: \"Quit\" in the same window "
               "already has it, and a shortcut that two actions share runs neither of them.\n\n"
               "Choose another shortcut for one of them, or clear it.";
        // The next pomodoro's action names the running item, its "&" doubled for the menu.
        QTest::newRow("a name with an ampersand, as typed")
            << action_ids::application::SETTINGS << "Ctrl+J" << false
            << "\"Settings\" cannot have the shortcut Ctrl+J: \"Next Pomodoro (R&D)\" in the "
               "same window already has it, and a shortcut that two actions share runs neither "
               "of them.\n\nChoose another shortcut for one of them, or clear it.";
        // Quit still holds Ctrl+Q but is attached to another widget by then. A shortcut clashes
        // only among the actions of one window, so this is saved.
        QTest::newRow("the key of an action of another window")
            << action_ids::application::SETTINGS << "Ctrl+Q" << true << "";
        // Interruption and Team are both registered with Ctrl+T. The stored settings had cleared
        // the key of the first, so typing it again is a real edit, and it brings back a pair that
        // the program itself defines.
        QTest::newRow("a key that both have by default")
            << action_ids::focus::INTERRUPTION << "Ctrl+T" << false << "";
        // Having a key as its default gives an action no claim to it: About was given F10 in the
        // meantime and keeps it.
        QTest::newRow("its own default key, which another action now holds")
            << action_ids::application::SETTINGS << "F10" << false
            << "\"Settings\" cannot have the shortcut F10: \"About\" in the same window "
               "already has it, and a shortcut that two actions share runs neither of them.\n\n"
               "Choose another shortcut for one of them, or clear it.";
        QTest::newRow("a free key") << action_ids::application::SETTINGS << "Ctrl+K" << false << "";
    }
    /// A shortcut that another action of the same window holds makes both ambiguous: the
    /// dialog names that action and writes nothing. Other windows, and the pairs that the
    /// program itself gives one key (never enabled together), are no clash.
    void a_shortcut_of_another_action_is_not_saved() {
        QFETCH(QString, id);
        QFETCH(QString, keys);
        QFETCH(bool, holder_elsewhere);
        QFETCH(QString, text);
        // In an earlier session the interruption's key was cleared, and the settings' F10 was
        // given to About.
        auto settings = make_settings(
            {{S::APPLICATION_SHORTCUTS,
              QStringLiteral(R"({"%1": "", "%2": "", "%3": "F10"})")
                  .arg(action_ids::focus::INTERRUPTION, action_ids::application::SETTINGS,
                       action_ids::application::ABOUT)}});
        test::DialogFixture fixture(settings);
        // The actions are never triggered here, so one empty handler serves all three.
        const auto none = [](QObject&, std::optional<bool>) {};
        fixture.actions->add(action_ids::focus::INTERRUPTION, "Interruption", "Ctrl+T", {}, none);
        fixture.actions->add(action_ids::window::SHOW_USERS, "Team", "Ctrl+T", {}, none);
        // In a menu text a doubled ampersand stands for one real ampersand. The refusal is plain
        // text and must show the name with a single one.
        fixture.actions->add(action_ids::focus::NEXT_POMODORO, "Next Pomodoro (R&&D)", "Ctrl+J", {},
                             none);
        QWidget elsewhere;
        if (holder_elsewhere) {
            // Moves the action from one widget to another after registration. The registry still
            // knows it under the same id, so only the widget that it belongs to can tell the
            // dialog that there is no clash.
            QAction* quit = (*fixture.actions)[action_ids::application::QUIT];
            fixture.window.removeAction(quit);
            elsewhere.addAction(quit);
        }
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        // The list shows the actions in the order of the registry's keys, so the position there is
        // also the index of the entry.
        part<QComboBox>(dialog, "Application.shortcuts-list")
            ->setCurrentIndex(int(fixture.actions->keys().indexOf(id)));
        part<QKeySequenceEdit>(dialog, "Application.shortcuts-edit")
            ->setKeySequence(QKeySequence(keys));
        QVERIFY(can_save(dialog));
        Writes writes(*settings);
        // The refusal is a box with one button that needs its answer. For a row that is saved, no
        // answer is queued and any box would fail the test.
        if (!text.isEmpty())
            Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Save)->click();
        if (text.isEmpty()) {
            QVERIFY(Prompts::history().isEmpty());
            QCOMPARE(writes.values().size(), 1);
            // The stored text holds all actions, so it is parsed and only the edited one is
            // compared.
            QCOMPARE(Actions::parse_shortcuts(settings->get(S::APPLICATION_SHORTCUTS)).value(id),
                     keys);
            QVERIFY(dialog.isHidden());
            return;
        }
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, "Shortcut already in use");
        QCOMPARE(Prompts::history().first().text, text);
        QCOMPARE(Prompts::history().first().icon, PromptIcon::Warning);
        QVERIFY(writes.calls.isEmpty());
        QVERIFY(dialog.isVisible());
        // The refused shortcut stays in the editor, so the user can correct it without typing
        // everything again.
        QVERIFY(can_save(dialog));
    }

    // The broken commands differ in where they started: from no command at all or from one that
    // worked. The refusal has to be the same, as it depends on the new text alone.
    void an_integration_command_is_checked_on_save_data() {
        QTest::addColumn<QString>("stored"); // the event's command before; empty: none
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text"); // the refusal; empty: saved
        QTest::newRow("unclosed brace")
            << ""
            << "notify-send {backlog.get_name()"
            << "The command for the event MockSettings.AfterSettingsChanged cannot run: The "
               "argument \"{backlog.get_name()\" has an opening brace that starts no placeholder "
               "(write {{ for a brace)\n\nCommand: notify-send {backlog.get_name()\n\nCorrect "
               "the command on the Integration tab, or clear it.";
        QTest::newRow("unclosed quote")
            << ""
            << "say \"done"
            << "The command for the event MockSettings.AfterSettingsChanged cannot run: The "
               "command has a double quote that is never closed\n\nCommand: say \"done\n\n"
               "Correct the command on the Integration tab, or clear it.";
        QTest::newRow("a working command edited into a broken one")
            << "say done"
            << "say \"done"
            << "The command for the event MockSettings.AfterSettingsChanged cannot run: The "
               "command has a double quote that is never closed\n\nCommand: say \"done\n\n"
               "Correct the command on the Integration tab, or clear it.";
        // Two placeholders, one of them with a call and one inside quotes. Both are well formed,
        // so nothing stands against saving, whether or not the event can fill them.
        QTest::newRow("a command that can run") << ""
                                                << "notify-send \"{event}\" {dir()}"
                                                << "";
    }
    /// A command that cannot run for any event is not saved: the dialog says what is wrong.
    void an_integration_command_is_checked_on_save() {
        QFETCH(QString, stored);
        QFETCH(QString, command);
        QFETCH(QString, text);
        // The option always holds a JSON object, so having no command is written as an empty
        // object and not as an empty text.
        const QString before =
            stored.isEmpty()
                ? QStringLiteral("{}")
                : QStringLiteral(R"({"MockSettings.AfterSettingsChanged": "%1"})").arg(stored);
        auto settings = make_settings({{S::INTEGRATION_CALLBACKS, before}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        auto* table = part<QTableWidget>(dialog, S::INTEGRATION_CALLBACKS);
        // The rows are sorted by event, so the row is found by its name and not by a fixed number.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == u"MockSettings.AfterSettingsChanged")
                table->item(row, 1)->setText(command);
        QVERIFY(can_save(dialog));
        Writes writes(*settings);
        if (!text.isEmpty())
            Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Apply)->click();
        if (text.isEmpty()) {
            QVERIFY(Prompts::history().isEmpty());
            // The braces reach the settings untouched: the check reads the command but puts
            // nothing in the place of its placeholders.
            QVERIFY(settings->get(S::INTEGRATION_CALLBACKS).contains(u"{dir()}"));
            QVERIFY(!can_save(dialog));
            return;
        }
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, "Integration command");
        QCOMPARE(Prompts::history().first().text, text);
        QVERIFY(writes.calls.isEmpty());
        // The stored commands are compared as a whole, so the row that started with a working
        // command shows that the old one stays in use after the refusal.
        QCOMPARE(settings->get(S::INTEGRATION_CALLBACKS), before);
        QVERIFY(can_save(dialog));
    }

    void a_data_file_that_does_not_exist_is_asked_about_data() {
        QTest::addColumn<QString>("file");        // below the temporary folder
        QTest::addColumn<QString>("source_type"); // as the dialog shows it at Save
        QTest::addColumn<PromptButton>("answer"); // NoButton: no question
        QTest::addColumn<QString>("folder_note"); // the folder the question names; empty: none
        QTest::addColumn<QString>("cause");       // of the refusal after a Yes; empty: none
        // Nothing is asked about a file that exists already, even though the data source changes
        // to it.
        QTest::newRow("another existing file") << "other.txt"
                                               << "local" << PromptButton::NoButton << ""
                                               << "";
        QTest::newRow("a new file, agreed") << "new.txt"
                                            << "local" << PromptButton::Yes << ""
                                            << "";
        QTest::newRow("a new file, refused") << "new.txt"
                                             << "local" << PromptButton::No << ""
                                             << "";
        QTest::newRow("a missing folder, refused") << "typo/deeper/data.txt"
                                                   << "local" << PromptButton::No << "typo/deeper"
                                                   << "";
        QTest::newRow("a missing folder, agreed") << "typo/deeper/data.txt"
                                                  << "local" << PromptButton::Yes << "typo/deeper"
                                                  << "";
        // A regular file where a folder must be: as a read-only or full volume, for root too.
        QTest::newRow("a folder that cannot be made, agreed")
            << "other.txt/new/data.txt"
            << "local" << PromptButton::Yes << "other.txt/new"
            << "the folder @/other.txt/new cannot be created (Not a directory)";
        // The file is missing and so is its folder, but a source in memory does not read it. The
        // path is stored without a question, and nothing is created on disk.
        QTest::newRow("not read by the source") << "typo/data.txt"
                                                << "ephemeral" << PromptButton::NoButton << ""
                                                << "";
    }
    /// A mistyped data-file path would start a new, empty data file: the dialog asks first, and
    /// without a Yes writes nothing, so no folder is made either. A Yes makes the empty file and
    /// its folders at once, so that a path that cannot be written is refused, with its cause,
    /// before it is stored.
    void a_data_file_that_does_not_exist_is_asked_about() {
        QFETCH(QString, file);
        QFETCH(QString, source_type);
        QFETCH(PromptButton, answer);
        QFETCH(QString, folder_note);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The first file is the one that the settings name, the second is another file that
        // exists. It also serves as the obstacle in the row where a folder would have to be made
        // below it.
        for (const char* name : {"data.txt", "other.txt"}) {
            QFile existing(dir.filePath(name));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        auto settings = make_settings({{S::FILEEVENTSOURCE_FILENAME, dir.filePath("data.txt")}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        const QString path = dir.filePath(file);
        // The text changes twice before the save, the first time with a blank at the end. Only the
        // text at the time of the save is asked about: one question at most, and nothing is
        // created while the user is typing.
        part<QLineEdit>(dialog, "FileEventSource.filename-edit")->setText(path + " ");
        part<QLineEdit>(dialog, "FileEventSource.filename-edit")->setText(path);
        edit(dialog, S::SOURCE_TYPE, source_type);
        Writes writes(*settings);
        if (answer != PromptButton::NoButton)
            Prompts::set_next_answer(answer);
        // The second answer is for the box that explains the failure. Answers are used up in the
        // order in which they were queued, so it has to follow the Yes.
        if (!cause.isEmpty())
            Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Save)->click();

        if (answer == PromptButton::NoButton) {
            QVERIFY(Prompts::history().isEmpty());
        } else {
            // Two boxes come only where the creation fails after the Yes: first the question, then
            // the refusal with its cause.
            QCOMPARE(Prompts::history().size(), cause.isEmpty() ? 1 : 2);
            const Prompts::Record question = Prompts::history().first();
            QCOMPARE(question.title, "Create a new data file?");
            QCOMPARE(question.icon, PromptIcon::Question);
            QCOMPARE(question.buttons, PromptButton::Yes | PromptButton::No);
            // No is the default button, so Enter pressed too quickly does not create a file under
            // a mistyped name.
            QCOMPARE(question.default_button, PromptButton::No);
            QVERIFY(question.text.startsWith(QStringLiteral("The data file %1 does not exist.")
                                                 .arg(QDir::toNativeSeparators(path))));
            // The remark about the folder appears only if the folder is missing too. It names the
            // deepest folder, typo/deeper for the file typo/deeper/data.txt.
            QCOMPARE(question.text.contains(u"The folder"), !folder_note.isEmpty());
            if (!folder_note.isEmpty())
                QVERIFY(question.text.contains(QDir::toNativeSeparators(dir.filePath(folder_note)) +
                                               " does not exist"));
        }
        if (!cause.isEmpty()) {
            const Prompts::Record refusal = Prompts::history().last();
            QCOMPARE(refusal.icon, PromptIcon::Warning);
            QCOMPARE(refusal.title, "Data file");
            // The table cannot know the temporary folder, so its rows write a placeholder sign for
            // it, which is replaced here.
            QCOMPARE(refusal.text,
                     QStringLiteral("Cannot create the data file %1: %2.\n\nChoose another file, "
                                    "in a folder where you may write.")
                         .arg(QDir::toNativeSeparators(path),
                              QString(cause).replace(u'@', QDir::toNativeSeparators(dir.path()))));
        }
        // Saved unless the user said No or the creation failed. The rows without a question count
        // as saved as well, since nothing stood in the way.
        const bool written = answer != PromptButton::No && cause.isEmpty();
        QCOMPARE(writes.calls.size(), written ? 1 : 0);
        QCOMPARE(settings->get(S::FILEEVENTSOURCE_FILENAME),
                 written ? path : dir.filePath("data.txt"));
        QCOMPARE(dialog.isHidden(), written);
        // Only a Yes makes the new file, empty (the source starts it as a missing one), and
        // its folders.
        const bool made = answer == PromptButton::Yes && cause.isEmpty();
        // Made and saved are not the same: the row for the source in memory stores a path below
        // typo, yet that folder must not exist afterwards.
        QCOMPARE(QFileInfo::exists(dir.filePath("typo")), made && file.startsWith("typo"));
        QCOMPARE(QFileInfo::exists(dir.filePath("new.txt")), made && file == u"new.txt");
        if (made) {
            QCOMPARE(QFileInfo(path).size(), 0);
            // Qt reports the rights of the file's owner and, separately, those of the current
            // user. The latter are masked out, and what is left must be reading and writing for
            // the owner alone: a new data file is closed to group and others from the start.
            QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
        }
        // The failed attempt to make a folder below this file has not replaced or removed it.
        QVERIFY(QFileInfo(dir.filePath("other.txt")).isFile());
    }

    void a_refused_change_leaves_no_new_data_file_data() {
        QTest::addColumn<QString>("file");    // below the temporary folder
        QTest::addColumn<QString>("refusal"); // what refuses the save after the Yes
        // The Yes comes before the other checks of the same save, so each row needs something that
        // refuses later: a log file that is really the open data file, or a cancelled question
        // about encryption.
        QTest::newRow("the log refused in the same save") << "new.txt" << "log";
        QTest::newRow("its new folders too") << "typo/deeper/data.txt" << "log";
        QTest::newRow("encryption not confirmed") << "new.txt" << "encryption";
    }
    /// "Create a new data file?" answered Yes makes the file at once; a save that something
    /// after it refuses takes the empty file, and the folders made for it, away again.
    void a_refused_change_leaves_no_new_data_file() {
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"data.txt", "open.txt"}) {
            QFile existing(dir.filePath(name));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        auto settings = make_settings({{S::APPLICATION_FEATURE_KEYRING, "True"},
                                       {S::FILEEVENTSOURCE_FILENAME, dir.filePath("data.txt")}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        // The open data file is told to the dialog separately from the option, because the two may
        // differ. Here it is the file that the log is then pointed at.
        dialog.set_open_data_file(dir.filePath("open.txt"));
        dialog.show();
        part<QLineEdit>(dialog, "FileEventSource.filename-edit")->setText(dir.filePath(file));
        // Queued first, as the question about the new file is the first box of this save. The
        // answer queued in the branches below belongs to the second.
        Prompts::set_next_answer(PromptButton::Yes);
        if (refusal == u"log") {
            part<QLineEdit>(dialog, "Logger.filename-edit")->setText(dir.filePath("open.txt"));
            Prompts::set_next_answer(PromptButton::Ok);
        } else {
            edit(dialog, S::SOURCE_ENCRYPTION_ENABLED, "True");
            Prompts::set_next_answer(PromptButton::Cancel);
        }
        Writes writes(*settings);
        box_button(dialog, QDialogButtonBox::Save)->click();
        // Both boxes did appear. Without this count the test would also pass if the save had
        // stopped before the file was ever made.
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history().first().title, "Create a new data file?");
        QVERIFY(writes.calls.isEmpty());
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFileInfo::exists(dir.filePath(file)));
        QVERIFY(!QFileInfo::exists(dir.filePath("typo")));
        // The complete listing catches leftovers under any name, such as a temporary file, and
        // shows that the two files from before were not taken away with the new one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"data.txt", "open.txt"}));
    }

    /// An empty data file names nothing: the box says so rather than asking about a file
    /// without a name.
    void an_empty_data_file_is_refused() {
        auto settings = make_settings();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        // One blank and not an empty text, so that the line differs visibly from nothing and still
        // has to be treated as having no name.
        part<QLineEdit>(dialog, "FileEventSource.filename-edit")->setText(" ");
        Writes writes(*settings);
        Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Save)->click();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, "Data file");
        QCOMPARE(Prompts::history().first().text,
                 "The data file has no name. Choose a file: an existing data file, or the name of "
                 "a new one.");
        QVERIFY(writes.calls.isEmpty());
    }

    void the_log_and_the_data_file_stay_apart_data() {
        QTest::addColumn<QString>("key");   // the row edited
        QTest::addColumn<QString>("value"); // below the temporary folder
        QTest::addColumn<QString>("title"); // of the refusal; empty: saved
        QTest::addColumn<QString>("text");  // "@" stands for the value's path
        // The log may collide with the data file that is open or with the one that the settings
        // name, so the rows try both. The first ones share one wording and differ in how the path
        // leads to the file.
        const QString log_refusal = "Cannot write the log to @: it is the data file. Choose "
                                    "another file.";
        QTest::newRow("the log to the open data file") << S::LOGGER_FILENAME << "open.txt"
                                                       << "Log filename" << log_refusal;
        // The path is a different one, but the link leads to the open data file. Comparing the
        // paths as texts would let it pass.
        QTest::newRow("the log to a link to the open data file")
            << S::LOGGER_FILENAME << "open-link.txt"
            << "Log filename" << log_refusal;
        // The way through the folder and back leads to data.txt, which is not the open file here
        // but the one the option names. The path has to be resolved before it is compared.
        QTest::newRow("the log to the data file that the settings name")
            << S::LOGGER_FILENAME << "folder/../data.txt"
            << "Log filename" << log_refusal;
        QTest::newRow("the log to another file") << S::LOGGER_FILENAME << "other.txt"
                                                 << ""
                                                 << "";
        QTest::newRow("the log file as the data file")
            << S::FILEEVENTSOURCE_FILENAME << "log.txt"
            << "Data file"
            << "Cannot use @ as the data file: it is the log file. Choose another file.";
        QTest::newRow("a folder as the data file")
            << S::FILEEVENTSOURCE_FILENAME << "folder"
            << "Data file"
            << "The data file @ is a folder. Choose a file: an existing data file, or the name "
               "of a new one inside the folder.";
        // This file does not exist. It is refused as belonging to the log and does not lead to the
        // question about creating a new data file.
        QTest::newRow("the log's rotated copy as the data file")
            << S::FILEEVENTSOURCE_FILENAME << "log.txt.1"
            << "Data file"
            << "Cannot use @ as the data file: it is the log file. Choose another file.";
        // A regular file where a folder must be: as a read-only or full volume, for root too.
        QTest::newRow("the log in a folder that cannot be made")
            << S::LOGGER_FILENAME << "other.txt/logs/larkwell.log"
            << "Log filename"
            << "Cannot write the log to @: the folder #/other.txt/logs cannot be created (Not a "
               "directory). Choose another file.";
        // The path is a link whose target lies below a regular file, so opening it fails although
        // its own folder exists. This is a different cause from the row before, where a folder had
        // to be made.
        QTest::newRow("a log file that cannot be opened")
            << S::LOGGER_FILENAME << "dangling.log"
            << "Log filename"
            << "Cannot write the log to @: it cannot be opened for appending (Not a directory). "
               "Choose another file.";
        QTest::newRow("another existing data file") << S::FILEEVENTSOURCE_FILENAME << "other.txt"
                                                    << ""
                                                    << "";
    }
    /// The log appended to the data file would spoil it (and its rotation would replace it); a
    /// folder as the data file gives no data at all. Each is refused on Save, with nothing
    /// written.
    void the_log_and_the_data_file_stay_apart() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"data.txt", "open.txt", "other.txt", "log.txt"}) {
            QFile existing(dir.filePath(name));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(QFile::link(dir.filePath("open.txt"), dir.filePath("open-link.txt")));
        // The target other.txt/x.log can never exist, because other.txt is a plain file. That
        // makes the opening fail for any user, whatever rights they have.
        QVERIFY(QFile::link(dir.filePath("other.txt/x.log"), dir.filePath("dangling.log")));
        // After a reset of the settings the open data file and the setting may differ.
        auto settings = make_settings({{S::SOURCE_TYPE, "local"},
                                       {S::FILEEVENTSOURCE_FILENAME, dir.filePath("data.txt")},
                                       {S::LOGGER_FILENAME, dir.filePath("log.txt")}});
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.set_open_data_file(dir.filePath("open.txt"));
        dialog.show();
        const QString path = dir.filePath(value);
        // The id of a file row belongs to the editor as a whole, and its line edit carries the
        // same id with the ending -edit. The same code therefore serves both options.
        part<QLineEdit>(dialog, key + "-edit")->setText(path);
        Writes writes(*settings);
        if (!title.isEmpty())
            Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Save)->click();

        if (title.isEmpty()) {
            QVERIFY(Prompts::history().isEmpty());
            QCOMPARE(writes.calls.size(), 1);
            QCOMPARE(settings->get(key), path);
            return;
        }
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record refusal = Prompts::history().first();
        QCOMPARE(refusal.icon, PromptIcon::Warning);
        QCOMPARE(refusal.title, title);
        // The path of the value goes in for one sign and the temporary folder for the other. Only
        // the row whose log folder cannot be made uses the second.
        QCOMPARE(refusal.text, QString(text)
                                   .replace(u'@', QDir::toNativeSeparators(path))
                                   .replace(u'#', QDir::toNativeSeparators(dir.path())));
        QVERIFY(writes.calls.isEmpty());
        // The edited option still has the value it started with, which depends on the option that
        // the row edits.
        QCOMPARE(settings->get(key),
                 key == S::LOGGER_FILENAME ? dir.filePath("log.txt") : dir.filePath("data.txt"));
        // No folder is left behind by the log check, in the row that fails on it or in any other.
        QVERIFY(!QFileInfo::exists(dir.filePath("other.txt/logs")));
        QVERIFY(dialog.isVisible());
        QVERIFY(can_save(dialog));
    }
};

// The main function made here creates a full QApplication, which the widgets of the dialog need.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
