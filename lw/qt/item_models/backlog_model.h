#pragma once

#include "lw/core/base/timestamp.h"
#include "lw/qt/item_models/abstract_drop_model.h"

#include <QTimeZone>

#include <memory>

namespace lw {

class QtTimer;
class User;

/// Milliseconds from `now` to one minute after the next local midnight in `zone`: the local
/// wall-clock time from now to 00:00:00 tomorrow, in whole seconds (the fraction dropped), plus
/// 60, times 1000. Wall-clock times without a zone, so a day with a clock change counts as 24
/// hours.
qint64 ms_until_after_midnight(Timestamp now, const QTimeZone& zone);

/// The model of the backlog list: the backlogs of the loaded user, one `BacklogItem` row each,
/// newest first (the reverse of the user's stored order). Between loads it follows the current
/// source's backlog events: a backlog of the loaded user that is created appears at the top; a
/// deleted one goes; a renamed one shows its new name; one reordered by anything but this
/// model's own drop moves. Dragging a row executes ReorderBacklog (carry "ui"), dropping a work
/// item onto a row executes MoveWorkitem, editing a name executes RenameBacklog. A one-shot
/// timer refreshes the fonts a minute after every local midnight.
///
/// The view loads it (`load`) with none on a source change and with the current user once the
/// source has processed its messages; the model reads no tree before that. GUI thread only.
class BacklogModel : public AbstractDropModel {
    Q_OBJECT
public:
    BacklogModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder);
    ~BacklogModel() override;

    /// Rebuilds every row from `user`'s backlogs, newest first; none leaves no rows.
    void load(const std::shared_ptr<User>& user);
    /// The user last loaded, or null.
    const std::shared_ptr<User>& get_user() const { return _user; }

    QString get_primary_type() const override;
    std::optional<QString> get_secondary_type() const override;
    QList<QStandardItem*> item_for_object(const ItemPtr& backlog) override;
    /// Executes ReorderBacklog [uid, rowCount() - to_index] with the carry "ui".
    void reorder(int to_index, int raw_index, const QString& uid) override;
    /// Moves the work item `workitem_uid` into the backlog dropped onto (MoveWorkitem); false,
    /// executing nothing, for no backlog, an unknown work item, or its own backlog.
    bool adopt_foreign_item(const ItemPtr& backlog, const QString& workitem_uid) override;

    // Event and timer handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params);
    void _backlog_added(const Params& params);
    void _backlog_removed(const Params& params);
    void _backlog_renamed(const Params& params);
    void _backlog_reordered(const Params& params);
    void _schedule_at_midnight();
    void _at_midnight();

    /// The midnight timer ("Midnight check for BacklogModel").
    const QtTimer& midnight_timer() const { return *_midnight_timer; }

private:
    std::shared_ptr<QtTimer> _midnight_timer;
    std::shared_ptr<User> _user;
};

} // namespace lw
