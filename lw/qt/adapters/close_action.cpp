#include "lw/qt/adapters/close_action.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace lw {
namespace {

const QString FILTER_NAME = QStringLiteral("lw_open_list_keeps_escape");

/// Escape pressed while a list is open is the list's: taking the shortcut check's event here
/// keeps every shortcut from firing, and the key press then goes to the list, which closes.
class OpenListKeepsEscape final : public QObject {
public:
    explicit OpenListKeepsEscape(QObject* parent) : QObject(parent) { setObjectName(FILTER_NAME); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget() ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return false;
        event->accept();
        return true;
    }
};

void keep_escape_for_open_lists() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app->findChild<OpenListKeepsEscape*>(FILTER_NAME, Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new OpenListKeepsEscape(app));
}

} // namespace

QAction* add_close_action(QWidget* window) {
    keep_escape_for_open_lists();
    auto* close = new QAction(QStringLiteral("Close"), window);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    close->setShortcut(QKeySequence(QStringLiteral("Esc")));
    window->addAction(close);
    return close;
}

} // namespace lw
