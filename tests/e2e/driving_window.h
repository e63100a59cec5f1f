/*
 * Builds, in one constructor, a fixed widget tree that a test can search by object name or text,
 * or reach directly through public pointers. A private helper makes most of the widgets, names
 * them and puts them into the window's layout, which makes the window their parent, so the
 * pointers own nothing. The model is a member instead, filled before the table is attached to it.
 * Repeated texts, a disabled button and a hidden one provide ambiguous and unusable targets.
 */
#pragma once

// A small window to drive in the tests of the driving primitives: a table of three rows whose
// cells are 100 x 30 pixels, a line edit and a password field, buttons that share a text, check
// boxes and radio buttons, and an action with a shortcut.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

namespace lw::test {

class DrivingWindow : public QWidget {
public:
    DrivingWindow() {
        setObjectName(QStringLiteral("driving_window"));
        auto* layout = new QVBoxLayout(this);
        model.setColumnCount(2);
        for (int row = 0; row < 3; ++row)
            model.appendRow({new QStandardItem(QStringLiteral("item %1").arg(row)),
                             new QStandardItem(QStringLiteral("note %1").arg(row))});
        table = new QTableView;
        table->setObjectName(QStringLiteral("table"));
        table->setModel(&model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The minimum is lowered before the resize, since a header clamps a new section width to
        // its minimum. Only column 0 gets an explicit width; column 1 keeps the header's default.
        table->horizontalHeader()->setMinimumSectionSize(10);
        table->horizontalHeader()->resizeSection(0, 100);
        table->verticalHeader()->setMinimumSectionSize(10);
        table->verticalHeader()->setDefaultSectionSize(30);
        table->setMinimumSize(300, 150);
        layout->addWidget(table);
        name_edit = add<QLineEdit>(layout, QStringLiteral("name_edit"));
        password_edit = add<QLineEdit>(layout, QStringLiteral("password_edit"));
        password_edit->setEchoMode(QLineEdit::Password);
        save = add<QPushButton>(layout, QStringLiteral("save"), QStringLiteral("&Save"));
        save_copy = add<QPushButton>(layout, QStringLiteral("save_copy"), QStringLiteral("&Save"));
        disabled = add<QPushButton>(layout, QStringLiteral("disabled"), QStringLiteral("&Save"));
        disabled->setEnabled(false);
        hidden = add<QPushButton>(layout, QStringLiteral("hidden"), QStringLiteral("Hidden"));
        // Hidden explicitly, the button stays hidden when the window itself is shown.
        hidden->hide();
        sounds = add<QCheckBox>(layout, QStringLiteral("sounds"), QStringLiteral("Sounds"));
        music = add<QCheckBox>(layout, QStringLiteral("music"), QStringLiteral("Sounds"));
        light = add<QRadioButton>(layout, QStringLiteral("light"), QStringLiteral("Light"));
        dark = add<QRadioButton>(layout, QStringLiteral("dark"), QStringLiteral("Dark"));
        // Radio buttons with the same parent exclude each other, so checking "dark" later unchecks
        // this one.
        light->setChecked(true);
        shortcut_action = new QAction(QStringLiteral("Shortcut"), this);
        shortcut_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        // A shortcut works only through a widget that its action was added to; being the action's
        // parent is not enough.
        addAction(shortcut_action);
    }

    QStandardItemModel model;
    QTableView* table;
    QLineEdit* name_edit;
    QLineEdit* password_edit;
    QPushButton* save;
    QPushButton* save_copy;
    QPushButton* disabled;
    QPushButton* hidden;
    QCheckBox* sounds;
    QCheckBox* music;
    QRadioButton* light;
    QRadioButton* dark;
    QAction* shortcut_action;

private:
    template <class T>
    T* add(QVBoxLayout* layout, const QString& name, const QString& text = QString()) {
        auto* widget = new T;
        widget->setObjectName(name);
        // Line edits ignore the text argument and start empty.
        if constexpr (!std::is_same_v<T, QLineEdit>)
            widget->setText(text);
        layout->addWidget(widget);
        return widget;
    }
};

} // namespace lw::test
