#pragma once

// The data behind the item-model tests: a source holder whose "ephemeral" producer makes an
// in-memory source, opened and started as the application does, and helpers that build the
// tree through commands executed on it.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/item_models/item_roles.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/core/sources/source_fixture.h"
#include "tests/support/ephemeral_producer.h"
#include "tests/support/model_spy.h"
#include "tests/support/prompt_guard.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

#include <memory>

namespace lw::test {

class ModelFixture {
public:
    /// Settings of the "ephemeral" type whose handlers run at once (`queue` null), or through
    /// `queue` as the desktop's invoker posts them.
    explicit ModelFixture(QueuedInvoker* queue = nullptr)
        : clock(day_at(0)), use_clock(clock),
          settings(queue ? std::static_pointer_cast<AbstractSettings>(
                               make_emitter<DeferredSettings>(*queue))
                         : std::static_pointer_cast<AbstractSettings>(make_settings())),
          cryptograph(std::make_shared<NoCryptograph>(*settings)) {
        if (queue) {
            settings->set({{S::SOURCE_TYPE, QStringLiteral("ephemeral")}});
            queue->run_all();
        }
        factory.register_producer(QStringLiteral("ephemeral"), test::ephemeral_producer());
        holder = make_emitter<EventSourceHolder>(settings, cryptograph, &factory);
        _previous_handler = set_exception_handler([this](const std::exception& e) {
            const auto* error = dynamic_cast<const Error*>(&e);
            failures << (error ? error->message() : QString::fromUtf8(e.what()));
        });
        Prompts::clear();
        test::fail_unanswered_prompts();
    }
    ~ModelFixture() {
        set_exception_handler(_previous_handler);
        Prompts::clear();
    }
    ModelFixture(const ModelFixture&) = delete;
    ModelFixture& operator=(const ModelFixture&) = delete;

    /// A new current source, announced by the holder, not started.
    SourcePtr request() {
        source = holder->request_new_source();
        return source;
    }
    /// A new current source, started (its messages processed).
    SourcePtr open() {
        request()->start();
        return source;
    }

    std::shared_ptr<User> me() const { return source->get_data()->get_current_user(); }

    /// Executes a command of class T on the current source, persisted, at the clock's time.
    template <class T> void run(const QStringList& params, const Value& carry = Value()) {
        source->execute<T>(params, true, std::nullopt, false, carry);
    }

    /// A backlog of the current user made by its command.
    std::shared_ptr<Backlog> backlog(const QString& uid) {
        run<CreateBacklogStrategy>({uid, QStringLiteral("Backlog ") + uid});
        return (*me())[uid];
    }
    /// A work item of the current user made by its command.
    std::shared_ptr<Workitem> workitem(const QString& backlog_uid, const QString& uid,
                                       const QString& name = QString()) {
        run<CreateWorkitemStrategy>({uid, backlog_uid, name.isEmpty() ? uid : name});
        return (*(*me())[backlog_uid])[uid];
    }
    /// A category of the current user under `parent_uid` made by its command.
    std::shared_ptr<Category> category(const QString& uid, const QString& parent_uid) {
        run<CreateCategoryStrategy>({uid, parent_uid, QStringLiteral("Category ") + uid});
        return me()->find_category_by_id(uid);
    }
    /// Executes a command of class T issued by `identity`, persisted.
    template <class T> void run_as(const QString& identity, const QStringList& params) {
        source->execute_prepared_strategy(std::make_shared<T>(source->get_last_sequence() + 1,
                                                              clock.now(), identity, params,
                                                              settings),
                                          false, true);
    }
    /// Another user, made by the System user as only it may.
    std::shared_ptr<User> add_user(const QString& identity, const QString& name) {
        run_as<CreateUserStrategy>(ADMIN_USER, {identity, name});
        return source->get_data()->get_user(identity);
    }

    FakeClock clock;
    ClockOverride use_clock;
    SettingsPtr settings;
    CryptographPtr cryptograph;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    SourcePtr source;
    /// What reached the global exception handler.
    QStringList failures;

private:
    ExceptionHandler _previous_handler;
};

/// The display texts of column `column`, top to bottom.
inline QStringList column_texts(const QStandardItemModel& model, int column = 0) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, column).data().toString();
    return out;
}

/// The uids of the rows' objects (column `column`), top to bottom; "-" for a row without one.
inline QStringList row_uids(const QStandardItemModel& model, int column = 0) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const ItemPtr obj = object_of(model.index(row, column));
        out << (obj ? obj->get_uid() : QStringLiteral("-"));
    }
    return out;
}

/// The kinds of the cells of column `column`, top to bottom.
inline QStringList row_kinds(const QStandardItemModel& model, int column = 0) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, column).data(KIND_ROLE).toString();
    return out;
}

} // namespace lw::test
