#pragma once

// The work-item views under test: the pomodoro timer's bench (fake timers, a fake clock, settings
// whose handler calls wait in a queue as on the GUI thread, in-memory sources), a stand-in
// application with a theme, the real action registry with the nine work-item actions and
// "Manage Groups...", and helpers that build the domain through commands.

#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/user.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/workitem_model/workitem_model.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include "tests/core/timer/timer_fixture.h"
#include "tests/support/model_spy.h"
#include "tests/support/prompt_guard.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMimeData>
#include <QWidget>

#include <memory>

namespace lw::test {

/// The application as the views see it: settings, holder and a theme.
class ViewsApplication final : public AbstractApplication {
public:
    static constexpr ClassName<ViewsApplication> CLASS_NAME{u"ViewsApplication"};
    ViewsApplication(std::shared_ptr<AbstractSettings> settings,
                     std::shared_ptr<EventSourceHolder> holder)
        : AbstractApplication({events::AfterFontsChanged}, settings->callback_invoker()),
          _settings(std::move(settings)), _holder(std::move(holder)) {}

    std::shared_ptr<AbstractSettings> get_settings() const override { return _settings; }
    std::shared_ptr<EventSourceHolder> get_source_holder() const override { return _holder; }
    QFont get_header_font() const override { return {}; }
    QHash<QString, QString> get_theme_variables() const override { return variables; }

    QHash<QString, QString> variables{{QStringLiteral("ICON_THEME"), QStringLiteral("dark")},
                                      {QStringLiteral("TABLE_TEXT_COLOR"), "#101010"},
                                      {QStringLiteral("SELECTION_BG_COLOR"), "#202020"},
                                      {QStringLiteral("TABLE_CROSSOUT_COLOR"), "#303030"}};

private:
    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
};

/// The application's part of the actions: "Manage Groups..." counts its calls.
class ApplicationStandIn final : public QObject {
public:
    void show_categories() { ++categories_windows; }
    int categories_windows = 0;
};

/// The list with what Qt's drag start does before a drag runs: the model makes the drag data
/// of the row (and notes it as dragged), and the view marks the drag as its own.
class DragView : public WorkitemTableView {
public:
    using WorkitemTableView::WorkitemTableView;
    void start_drag_of(int row) {
        delete model()->mimeData({model()->index(row, 1)});
        _drag_started_here = true;
    }
    void set_drag_started_here(bool started) { _drag_started_here = started; }
};

class ViewsBench {
public:
    ViewsBench() {
        Prompts::clear();
        test::fail_unanswered_prompts();
        previous_handler = set_exception_handler([this](const std::exception& e) {
            const auto* error = dynamic_cast<const Error*>(&e);
            errors << (error ? error->message() : QString::fromUtf8(e.what()));
        });
        application = make_emitter<ViewsApplication>(b.settings, b.holder);
        actions = std::make_unique<Actions>(&window, b.settings);
        WorkitemTableView::define_actions(*actions);
        actions->add(action_ids::application::MANAGE_CATEGORIES, QStringLiteral("Manage Groups..."),
                     QStringLiteral("F5"), QString(),
                     action_member(&ApplicationStandIn::show_categories));
        actions->bind(QStringLiteral("application"), &app_part);
    }
    ~ViewsBench() {
        delete view;
        set_exception_handler(previous_handler);
        Prompts::clear();
    }
    ViewsBench(const ViewsBench&) = delete;
    ViewsBench& operator=(const ViewsBench&) = delete;

    /// The list as the pane makes it, bound to its action domain, with a model tester and a
    /// spy of the model's signals.
    WorkitemTableView* make_view(bool with_timer = true) {
        view = new WorkitemTableView(&window, application.get(), b.holder,
                                     with_timer ? b.pomodoro_timer : nullptr, *actions);
        attach(view);
        return view;
    }
    void attach(WorkitemTableView* v) {
        view = v;
        view->resize(400, 300);
        actions->bind(QStringLiteral("workitems_table"), view);
        new QAbstractItemModelTester(view->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, view);
        spy = std::make_unique<ModelSpy>(view->model());
    }

    /// A new source, loaded, seen by every handler.
    SourcePtr open() { return b.new_source(); }
    std::shared_ptr<User> me() const { return b.source->get_data()->get_current_user(); }

    /// Executes a command on the current source and lets every handler see its events.
    template <class T> void run(const QStringList& params) {
        b.source->execute<T>(params);
        b.queue.run_all();
    }
    std::shared_ptr<Backlog> backlog(const QString& uid) {
        run<CreateBacklogStrategy>({uid, QStringLiteral("Backlog ") + uid});
        return (*me())[uid];
    }
    std::shared_ptr<Workitem> workitem(const QString& backlog_uid, const QString& uid,
                                       const QString& name = QString()) {
        run<CreateWorkitemStrategy>({uid, backlog_uid, name.isEmpty() ? uid : name});
        return (*(*me())[backlog_uid])[uid];
    }
    std::shared_ptr<Category> category(const QString& uid, const QString& parent_uid,
                                       const QString& name = QString()) {
        run<CreateCategoryStrategy>(
            {uid, parent_uid, name.isEmpty() ? QStringLiteral("Category ") + uid : name});
        return me()->find_category_by_id(uid);
    }
    void set(const QString& key, const QString& value) { b.set(key, value); }
    /// Shows a backlog or tag in the list and lets the handlers run.
    void show(const ItemPtr& upstream) {
        view->upstream_selected(upstream);
        b.queue.run_all();
    }
    /// Makes the row of `uid` current, as a click would.
    void pick(const QString& uid) {
        view->select(b.source->find_workitem(uid));
        b.queue.run_all();
    }
    QAction* action(const QString& id) const { return (*actions)[id]; }
    /// The rows: a work item's uid, "[uid]" for a category header.
    QStringList rows() const {
        QStringList out;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, 0);
            if (cell.data(KIND_ROLE).toString() == kinds::CATEGORY)
                out << u'[' + cell.data(AUX_ROLE).toString() + u']';
            else
                out << object_of(cell)->get_uid();
        }
        return out;
    }

    TimerBench b;
    QWidget window;
    ApplicationStandIn app_part;
    std::shared_ptr<ViewsApplication> application;
    std::unique_ptr<Actions> actions;
    WorkitemTableView* view = nullptr;
    std::unique_ptr<ModelSpy> spy;
    /// What reached the global exception handler.
    QStringList errors;
    ExceptionHandler previous_handler;
};

} // namespace lw::test
