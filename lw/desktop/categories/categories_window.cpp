/*
 * Shows a list of categories beside the Markdown description of the current one. The constructor
 * loads the dialog's form, places the list and the description in a splitter and binds the shared
 * category actions to the list; from then on, selection and model changes refresh the description.
 * The object ends up as a child of its own dialog, so both go together when the dialog closes, and
 * the shared actions are unbound on the way. Clicked links come back to this class, which passes
 * on web addresses only.
 */
#include "lw/desktop/categories/categories_window.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/category.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/forms/form_loader.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/close_action.h"
#include "lw/qt/adapters/url_opener.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/category_views/category_widget.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.desktop.categories_window"));
    return logger;
}

// Binding in the constructor and unbinding on close must name the same domain, or the actions
// would keep pointing at a list that is gone.
const QString kDomain = QStringLiteral("categories_table");

} // namespace

// A relative link such as "notes.html" has an empty scheme and is refused as well.
bool is_openable_link(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

CategoriesWindow::CategoriesWindow(QWidget* parent,
                                   std::shared_ptr<EventSourceHolder> source_holder,
                                   AbstractApplication& app, Actions& actions)
    : QObject(parent), _actions(&actions) {
    _categories_window = load_form<QDialog>(QStringLiteral(":/categories.ui"), parent,
                                            QStringLiteral("the Groups window"));
    auto* layout = _categories_window->findChild<QHBoxLayout*>(QStringLiteral("layout"));
    if (!layout) {
        // A constructor that throws never gets its destructor run, so the dialog has to be deleted
        // by hand; otherwise it would linger under the parent, or leak without one.
        delete _categories_window;
        throw Error(QStringLiteral("The form of the Groups window has no layout \"layout\""));
    }
    // The window goes with its dialog, which goes when it is closed.
    _categories_window->setAttribute(Qt::WA_DeleteOnClose, true);
    // Until here this object belonged to `parent`. Under the dialog it is destroyed with it, and
    // `_open`, being a QPointer, then becomes null by itself.
    setParent(_categories_window);

    auto* splitter = new QSplitter(_categories_window);
    layout->addWidget(splitter);
    _pane = new CategoryWidget(_categories_window, app, source_holder, actions,
                               QStringLiteral("#workitem_groups"), 1);
    actions.bind(kDomain, _pane->get_table());
    splitter->addWidget(_pane);
    splitter->addWidget(_configure_info_view(_pane->get_table()));
    // The sizes act as relative weights when the splitter's real width is not their sum of 700.
    splitter->setSizes({250, 450});

    add_close_action(_categories_window);

    // Once closed, the shared category actions reach no list until another window binds them.
    connect(_categories_window, &QDialog::finished, this, [this] {
        // The QPointer is null if the actions were destroyed before the window closed.
        if (_actions) {
            _actions->bind(kDomain, nullptr);
            CategoryTableView::disable_actions(*_actions);
        }
    });
}

CategoriesWindow::~CategoriesWindow() = default;

void CategoriesWindow::show() {
    _categories_window->show();
}

CategoriesWindow* CategoriesWindow::show_or_raise(QWidget* parent,
                                                  std::shared_ptr<EventSourceHolder> source_holder,
                                                  AbstractApplication& app, Actions& actions) {
    // With a window already open, the arguments are ignored and it keeps the source and actions it
    // was made with. Only windows made here are recorded in `_open`; one constructed directly is
    // not found.
    if (!_open)
        _open = new CategoriesWindow(parent, std::move(source_holder), app, actions);
    // Showing comes first, since only a visible window can become the active one.
    _open->show();
    _open->dialog()->raise();
    _open->dialog()->activateWindow();
    return _open;
}

QWidget* CategoriesWindow::_configure_info_view(CategoryTableView* categories_table_view) {
    // Made without a parent; setWidget below hands its ownership to the scroll area.
    _category_info = new QLabel();
    _category_info->setObjectName(QStringLiteral("categories_info"));
    _category_info->setTextFormat(Qt::MarkdownText);
    _category_info->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextBrowserInteraction);
    _category_info->setWordWrap(true);
    // Links are opened here, and only on the web: a description is data, and may name any
    // scheme.
    _category_info->setOpenExternalLinks(false);
    connect(_category_info, &QLabel::linkActivated, this, &CategoriesWindow::_open_link);
    _category_info->setAlignment(Qt::AlignTop);

    _scroll_area = new QScrollArea(_categories_window);
    _scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the label take the width of the view, so that its text wraps there. With the horizontal
    // bar switched off, overlong lines could not be reached by a scroll bar.
    _scroll_area->setWidgetResizable(true);
    _scroll_area->setStyleSheet(QStringLiteral("border: none;"));
    _scroll_area->setWidget(_category_info);

    categories_table_view->on(
        events::AfterSelectionChanged,
        Handler::method(this, QStringLiteral("_display_category_info"), [this](const Params& p) {
            _display_category_info(p.value(u"after").to_item());
        }));
    // A rename changes the current row, not the selection: the pane shows the new name.
    connect(categories_table_view->model(), &QAbstractItemModel::dataChanged, this,
            [this, list = QPointer<CategoryTableView>(categories_table_view)](
                const QModelIndex& top_left, const QModelIndex& bottom_right) {
                // Without a current row, or once the list is gone, this is -1, which lies below
                // every valid row, so the list is not touched then. A change of rows 2 to 4
                // refreshes the pane for current row 3, but not for row 5.
                const int current = list ? list->currentIndex().row() : -1;
                if (current >= top_left.row() && current <= bottom_right.row())
                    _display_category_info(list->get_current());
            });
    // Fills the pane for the category that is current already, as the handlers above react only to
    // later changes. It must come after both the label and the scroll area are set, because
    // _display_category_info uses the two.
    _display_category_info(categories_table_view->get_current());
    return _scroll_area;
}

void CategoriesWindow::_display_category_info(const ItemPtr& category) {
    // The cast of a null pointer is null, so having no category and having an item of another type
    // both show "N/A".
    const auto shown = std::dynamic_pointer_cast<Category>(category);
    // The description's heading is escaped by the category itself.
    _category_info->setText(shown ? shown->get_info() : QStringLiteral("N/A"));
    // Returns to the top, or a new description would open at the scroll position of the one
    // before.
    _scroll_area->verticalScrollBar()->setValue(0);
    _scroll_area->horizontalScrollBar()->setValue(0);
}

void CategoriesWindow::_open_link(const QString& link) {
    // Reached through linkActivated, which QLabel emits because opening external links itself is
    // switched off.
    const QUrl url(link);
    if (!is_openable_link(url)) {
        log().warning(QStringLiteral("Ignored a link in a category description that is not a web "
                                     "address: ") +
                      text::excerpt(link));
        return;
    }
    UrlOpener::open(url);
}

} // namespace lw
