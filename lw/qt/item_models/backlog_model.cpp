/*
 * Shows a user's backlogs as a one-column list in the reverse of their stored order, so positions
 * are mirrored between rows and commands. User actions go out as commands on the current source,
 * and the source's events come back to change the rows; a reorder by dragging has moved its row
 * already, so its event is skipped. `load` sets the user whose backlogs get rows, and a source
 * change empties the list and resets that user. Independently, a timer that arms itself again
 * refreshes the fonts after midnight.
 */
#include "lw/qt/item_models/backlog_model.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/item_models/backlog_item.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/model_support.h"


namespace lw {
namespace {

const Logger& log() {
    static const Logger logger("lw.qt.backlog_model");
    return logger;
}

constexpr qint64 kMicrosPerDay = 86'400'000'000;

} // namespace

qint64 ms_until_after_midnight(Timestamp now, const QTimeZone& zone) {
    const qint64 offset_s = zone.offsetFromUtc(now.to_qdatetime());
    const qint64 local_us = now.microseconds() + offset_s * 1'000'000;
    // The remainder in C++ keeps the sign, so a local time before 1970 would give a negative time
    // of day: one second before the epoch is -1 s, which the added day turns into 86,399 s, or
    // 23:59:59.
    const qint64 into_day = ((local_us % kMicrosPerDay) + kMicrosPerDay) % kMicrosPerDay;
    // At 23:59:30.5 there are 29.5 s left, cut to 29; with the extra minute the result is 89,000
    // ms.
    const qint64 whole_seconds = (kMicrosPerDay - into_day) / 1'000'000;
    return (whole_seconds + 60) * 1000;
}

BacklogModel::BacklogModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder)
    : AbstractDropModel(1, parent, std::move(source_holder)),
      _midnight_timer(std::make_shared<QtTimer>(QStringLiteral("Midnight check for BacklogModel"))) {
    _schedule_at_midnight();
    // Backlog events belong to a single source, so they are subscribed in this handler for each
    // new source rather than once here.
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                     &BacklogModel::_on_source_changed));
    _rename_with(strategy_factory<RenameBacklogStrategy>());
    setHorizontalHeaderItem(0, new QStandardItem(QString()));
}

BacklogModel::~BacklogModel() {
    // A pending one-shot call keeps the timer alive past this model.
    _midnight_timer->cancel();
}

void BacklogModel::load(const std::shared_ptr<User>& user) {
    _user = user;
    // `clear()` would drop the header item and the column as well.
    removeRows(0, rowCount());
    if (!user)
        return;
    const auto& backlogs = user->values();
    for (auto it = backlogs.crbegin(); it != backlogs.crend(); ++it)
        appendRow(new BacklogItem(*it));
}

QString BacklogModel::get_primary_type() const {
    return mime_types::BACKLOG;
}

std::optional<QString> BacklogModel::get_secondary_type() const {
    return mime_types::WORKITEM;
}

// `backlog` must really be a Backlog: the cell's constructor reads its name and date state at
// once, so a failed cast would dereference null.
QList<QStandardItem*> BacklogModel::item_for_object(const ItemPtr& backlog) {
    return {new BacklogItem(std::dynamic_pointer_cast<Backlog>(backlog))};
}

// With stored A, B, C the rows are C, B, A. Dragging C to the bottom gives `to_index` 3 and sends
// 3 - 3 = 0, the start of the stored list; dragging A to the top sends 3 - 0 = 3, past its end.
// The dragged row is back among the rows by now, so `rowCount()` is the full count.
void BacklogModel::reorder(int to_index, int, const QString& uid) {
    // The rows are the stored order reversed: the insertion position counted from the top
    // becomes one counted from the start of the stored list.
    _current_source()->execute<ReorderBacklogStrategy>(
        {uid, QString::number(rowCount() - to_index)}, true, std::nullopt, false,
        Value(UI_CARRY));
}

bool BacklogModel::adopt_foreign_item(const ItemPtr& target, const QString& workitem_uid) {
    const auto backlog = std::dynamic_pointer_cast<Backlog>(target);
    if (!backlog)
        return false;
    // Throws when no source is open; during a drop, `dropMimeData` reports that and refuses the
    // drop.
    const SourcePtr source = _current_source();
    const auto workitem = source->find_workitem(workitem_uid);
    if (!workitem || same_item(workitem->get_parent().get(), backlog.get()))
        return false;
    LW_DEBUG(log(), QStringLiteral("Moving workitem ") + workitem->get_name() +
                        QStringLiteral(" to backlog ") + backlog->get_name());
    source->execute<MoveWorkitemStrategy>({workitem_uid, backlog->get_uid()});
    return true;
}

void BacklogModel::_on_source_changed(const Params& params) {
    // Comes before the check for a source, so that the old rows go even when no new source
    // follows.
    load(nullptr);
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    source->on(events::AfterBacklogCreate,
               Handler::method(this, QStringLiteral("_backlog_added"), &BacklogModel::_backlog_added));
    source->on(events::AfterBacklogDelete, Handler::method(this, QStringLiteral("_backlog_removed"),
                                                         &BacklogModel::_backlog_removed));
    source->on(events::AfterBacklogRename, Handler::method(this, QStringLiteral("_backlog_renamed"),
                                                         &BacklogModel::_backlog_renamed));
    source->on(events::AfterBacklogReorder,
               Handler::method(this, QStringLiteral("_backlog_reordered"),
                             &BacklogModel::_backlog_reordered));
}

void BacklogModel::_backlog_added(const Params& params) {
    const auto backlog = params.at(u"backlog").item<Backlog>();
    // Only the loaded user's backlogs have rows: a row for anyone else's would make the
    // positions of the next drag count wrong.
    if (!backlog || !same_item(backlog->get_parent().get(), _user.get()))
        return;
    // A new backlog is taken as the last in stored order, which is the top row here.
    insertRow(0, new BacklogItem(backlog));
}

void BacklogModel::_backlog_removed(const Params& params) {
    remove_object_row(*this, params.at(u"backlog").to_item());
}

// Setting the text raises `itemChanged` and so reaches `handle_rename`, which stops there because
// the text already equals the backlog's name. No second rename command follows.
void BacklogModel::_backlog_renamed(const Params& params) {
    const auto backlog = params.at(u"backlog").to_item();
    const int row = backlog ? find_object_row(*this, *backlog) : -1;
    // A placeholder cell standing for the backlog during a drag has no name to refresh: the
    // drop rebuilds the row from the backlog.
    if (auto* cell = row >= 0 ? dynamic_cast<BacklogItem*>(item(row, 0)) : nullptr)
        cell->update_display();
}

void BacklogModel::_backlog_reordered(const Params& params) {
    // The model's own drop has already put the row in its place; moving it again would be wrong.
    if (has_ui_carry(params))
        return;
    const auto backlog = params.at(u"backlog").to_item();
    const int old_row = backlog ? find_object_row(*this, *backlog) : -1;
    if (old_row < 0)
        return;
    // The command's own move rule, seen through the reversed rows: past the end goes first in
    // the list (last stored), a negative index counts back from the end of the stored order.
    const int count = rowCount();
    // With 3 rows, row 0 has stored position 2. If the move rule gives 0 as its new position, the
    // row goes to 3 - 1 - 0 = 2, the bottom. `count` is read before the row is taken out, and the
    // result is its place in the finished list.
    const qsizetype old_stored = count - 1 - old_row;
    const qsizetype new_stored =
        moved_position(old_stored, params.at(u"new_index").to_int(), count);
    insertRow(int(count - 1 - new_stored), takeRow(old_row));
}

void BacklogModel::_schedule_at_midnight() {
    const Clock& clock = Clock::current();
    const qint64 wait_for = ms_until_after_midnight(clock.now(), clock.time_zone());
    LW_DEBUG(log(), QStringLiteral("Scheduled _at_midnight in ") + QString::number(wait_for) +
                        QStringLiteral("ms"));
    // One shot only, since the wait has to be worked out anew for each midnight.
    _midnight_timer->schedule(
        double(wait_for),
        anchored(this, [this](const std::optional<Params>&, Timestamp) { _at_midnight(); }),
        std::nullopt, true);
}

void BacklogModel::_at_midnight() {
    if (log().is_debug_enabled()) {
        const Clock& clock = Clock::current();
        log().debug(QStringLiteral("Fired _at_midnight at ") +
                    clock.now().to_local(clock.time_zone()).toString(Qt::ISODateWithMs));
    }
    // A placeholder cell fails the cast and is passed over; the row gets the right font when it is
    // rebuilt with a new `BacklogItem`.
    for (int row = 0; row < rowCount(); ++row)
        if (auto* cell = dynamic_cast<BacklogItem*>(item(row, 0)))
            cell->update_font();
    // Working out the wait from the present time keeps an error from carrying over. On a 25-hour
    // day the timer armed at 00:01 fires at 23:01, and this call arms it for 00:01, one hour
    // later.
    _schedule_at_midnight();
}

} // namespace lw
