#pragma once

#include "lw/core/base/value.h"
#include "lw/qt/item_models/item_roles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QDialog;
class QLabel;
class QScrollArea;
class QWidget;

namespace lw {

class AbstractApplication;
class Actions;
class CategoryTableView;
class CategoryWidget;
class EventSourceHolder;

/// Whether a link of a category description may be opened: http and https only.
bool is_openable_link(const QUrl& url);

/// The Groups window: a non-modal dialog, loaded from ":/categories.ui", with the category pane
/// on the left (the children of the user's "Item Groups", one level further down at most) and
/// the current category's Markdown description on the right. While it is open the
/// `categories_table` actions act on its list; closing it unbinds them and deletes the dialog,
/// its list and this object. There is at most one: `show_or_raise` brings the open one to the
/// front instead of making a second.
class CategoriesWindow : public QObject {
    Q_OBJECT
public:
    /// Builds the window without showing it. `actions` must hold the category actions; an
    /// Error when the form cannot be loaded.
    CategoriesWindow(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                     AbstractApplication& app, Actions& actions);
    ~CategoriesWindow() override;

    /// Shows the dialog, non-modally.
    void show();

    /// Shows and raises the open window, or makes and shows a new one when none is open;
    /// returns it. What the application's "Manage Groups..." calls.
    static CategoriesWindow* show_or_raise(QWidget* parent,
                                           std::shared_ptr<EventSourceHolder> source_holder,
                                           AbstractApplication& app, Actions& actions);
    /// The window that is open (shown or not yet closed), or null.
    static CategoriesWindow* open_window() { return _open; }

    QDialog* dialog() const { return _categories_window; }
    QLabel* info_label() const { return _category_info; }
    QScrollArea* scroll_area() const { return _scroll_area; }
    CategoryWidget* pane() const { return _pane; }

    /// Opens an http or https link through the URL opener; logs and ignores any other.
    void _open_link(const QString& link);

private:
    QWidget* _configure_info_view(CategoryTableView* categories_table_view);
    void _display_category_info(const ItemPtr& category);

    QDialog* _categories_window = nullptr;
    QLabel* _category_info = nullptr;
    QScrollArea* _scroll_area = nullptr;
    CategoryWidget* _pane = nullptr;
    QPointer<Actions> _actions;

    static inline QPointer<CategoriesWindow> _open;
};

} // namespace lw
