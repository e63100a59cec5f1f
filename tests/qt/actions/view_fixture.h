#pragma once

// The surroundings of a list view under test: settings that deliver the way the desktop store
// does (handlers run when the queue runs), a source holder whose sources are in memory, the
// actions registry, and helpers that build the domain through commands.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/qt/actions/actions.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/support/caught_errors.h"
#include "tests/support/ephemeral_producer.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMimeData>
#include <QWidget>

#include <memory>

namespace lw::test {

/// Sends a synthetic drag event carrying `uid` under `type` to the view's viewport and tells
/// whether it was accepted.
template <class Event>
bool send_drag(QAbstractItemView& view, const QString& type, QPoint pos, const QString& uid) {
    QMimeData data;
    data.setData(type, uid.toLatin1());
    Event event(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(view.viewport(), &event);
    return event.isAccepted();
}

class ViewFixture {
public:
    ViewFixture()
        : settings(make_emitter<DeferredSettings>(queue)),
          cryptograph(std::make_shared<NoCryptograph>(*settings)) {
        factory.register_producer(QStringLiteral("local"), test::ephemeral_producer());
        holder = make_emitter<EventSourceHolder>(settings, cryptograph, &factory);
        actions = std::make_unique<Actions>(&window, settings);
    }

    /// Replaces the source as the application does: close the current one, request a new one
    /// (the views see AfterSourceChanged), start it; unless told otherwise, the views then see
    /// the end of its replay.
    SourcePtr new_source(bool deliver = true) {
        holder->close_current_source();
        SourcePtr source = holder->request_new_source();
        queue.run_all();
        source->start();
        if (deliver)
            queue.run_all();
        return source;
    }

    std::shared_ptr<User> user() const {
        return holder->get_source()->get_data()->get_current_user();
    }

    /// A backlog of the current user, made by its command.
    std::shared_ptr<Backlog> backlog(const QString& uid) {
        holder->get_source()->execute<CreateBacklogStrategy>(
            {uid, QStringLiteral("Backlog ") + uid});
        queue.run_all();
        return (*user())[uid];
    }

    QueuedInvoker queue;
    std::shared_ptr<DeferredSettings> settings;
    CryptographPtr cryptograph;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    QWidget window;
    std::unique_ptr<Actions> actions;
};

} // namespace lw::test
