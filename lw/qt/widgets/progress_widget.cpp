/*
 * Counts the finished normal pomodoros of a backlog or tag and shows them as footer text. A
 * selection goes straight through `update_progress` to `_show_count`. Work-item and pomodoro
 * events of the current source go through `_recount_later`, which keeps the last backlog in
 * `_pending` and posts one queued call for a run of events. `_pending` and `_recount_posted` link
 * the two paths: a selection empties the first, so a call already posted then finds nothing to
 * show.
 */
#include "lw/qt/widgets/progress_widget.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include <QHBoxLayout>
#include <QLabel>

#include <utility>

namespace lw {

QString progress_text(int done, int total, int in_series) {
    QString out = QStringLiteral("Done %1 of %2 pomodoros").arg(done).arg(total);
    // `100.0 * done` comes first so that the division is not an integer one: 1 of 8 gives 12.5,
    // shown as 12%. The test also keeps a zero `total` out of the divisor.
    if (total > 0)
        out += QStringLiteral(" (%1%)").arg(qint64(text::round_half_even(100.0 * done / total)));
    if (in_series > 0)
        out += QStringLiteral(", %1 in this set").arg(in_series);
    return out;
}

ProgressWidget::ProgressWidget(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder)
    : QWidget(parent) {
    setObjectName(QStringLiteral("progress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("footerLabel"));
    layout->addWidget(_label);
    setVisible(false);
    // The holder is used for this subscription and not kept; the sources themselves arrive through
    // the event.
    source_holder->on(
        events::AfterSourceChanged,
        Handler::method(this, QStringLiteral("_on_source_changed"), [this](const Params& p) {
            _on_source_changed(AbstractEventSource::source_of(p.value(u"source")));
        }));
}

void ProgressWidget::_on_source_changed(const SourcePtr& source) {
    // Clears the old source's count and any recount still waiting for one of its backlogs; without
    // a new source the footer stays hidden.
    update_progress(nullptr);
    if (!source)
        return;
    source->on(
        QStringLiteral("AfterWorkitem*"),
        Handler::method(this, QStringLiteral("_on_workitem_changed"), [this](const Params& p) {
            const auto workitem = p.at(u"workitem").item<Workitem>();
            _recount_later(workitem ? workitem->get_parent() : nullptr);
        }));
    source->on(
        QStringLiteral("AfterPomodoro*"),
        Handler::method(this, QStringLiteral("_on_pomodoro_changed"), [this](const Params& p) {
            std::shared_ptr<Workitem> workitem;
            // The payload names either the work item or just the pomodoro, whose parent is then
            // the work item. In both cases the work item's parent is the backlog to count.
            if (p.contains(u"workitem")) {
                workitem = p.at(u"workitem").item<Workitem>();
            } else if (const auto pomodoro = p.at(u"pomodoro").item<Pomodoro>()) {
                workitem = pomodoro->get_parent();
            }
            _recount_later(workitem ? workitem->get_parent() : nullptr);
        }));
}

void ProgressWidget::_recount_later(std::shared_ptr<AbstractDataItem> backlog) {
    _pending = std::move(backlog);
    // The flag was already true when a call is posted: a thousand events in one turn replace
    // `_pending` a thousand times but queue one call.
    if (std::exchange(_recount_posted, true))
        return;
    // A recount reads the whole backlog: a run of changes (an import adds thousands in one turn
    // of the event loop) is counted once, after the last of them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the count, so that a change arriving from here on posts a new call.
            _recount_posted = false;
            // An empty optional means that nothing waits; an optional holding a null pointer is a
            // request to hide the footer.
            if (const auto pending = std::exchange(_pending, std::nullopt))
                _show_count(*pending);
        },
        Qt::QueuedConnection);
}

void ProgressWidget::update_progress(const std::shared_ptr<AbstractDataItem>& backlog_or_tag) {
    _pending.reset(); // what is chosen now is shown, not a change counted before
    _show_count(backlog_or_tag);
}

void ProgressWidget::_show_count(const std::shared_ptr<AbstractDataItem>& backlog_or_tag) {
    int total = 0;
    int done = 0;
    int in_series = -1;
    const auto backlog = std::dynamic_pointer_cast<Backlog>(backlog_or_tag);
    const auto tag = std::dynamic_pointer_cast<Tag>(backlog_or_tag);
    // Null, an empty backlog or an item of another type skips the count, and the zero total then
    // hides the footer.
    if (backlog ? !backlog->values().isEmpty() : bool(tag)) {
        // Read, not copied: a copy of the backlog's own list would be detached by the loop.
        const QList<std::shared_ptr<Workitem>> tagged =
            tag ? tag->get_workitems().values() : QList<std::shared_ptr<Workitem>>();
        const QList<std::shared_ptr<Workitem>>& workitems = backlog ? backlog->values() : tagged;
        std::shared_ptr<User> user;
        if (backlog) {
            user = backlog->get_parent();
        } else if (const auto tags = tag->get_parent()) {
            user = tags->get_parent();
        }
        if (user)
            in_series = user->get_timer()->get_pomodoro_in_series();
        for (const auto& workitem : workitems) {
            for (const auto& pomodoro : workitem->values()) {
                // Other types count neither as done nor towards the total: three finished of eight
                // normal ones stay 3 of 8 whatever else the work items hold.
                if (pomodoro->get_type() != POMODORO_TYPE_NORMAL)
                    continue;
                ++total;
                if (pomodoro->is_finished())
                    ++done;
            }
        }
    }
    setVisible(total > 0);
    _label->setVisible(total > 0);
    _label->setText(progress_text(done, total, in_series));
}

} // namespace lw
