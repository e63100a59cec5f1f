/*
 * Puts a confirmation in front of completing an item whose running pomodoro would be lost, then
 * sends a single completion command. The null check comes first because the predicate takes a
 * reference, and a refused prompt returns before any command is executed.
 */
#include "lw/qt/focus/complete_item.h"

#include "lw/core/base/errors.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/adapters/prompts.h"

#include <QWidget>

namespace lw {
namespace {

bool completing_voids_a_pomodoro(const Workitem& item) {
    // The test for a running pomodoro has to precede the last return, which dereferences that
    // pomodoro. An idle item therefore completes without a question.
    if (!item.has_running_pomodoro() || item.is_tracker())
        return false;
    return !item.get_running_pomodoro()->is_long_break();
}

} // namespace

void complete_item(const std::shared_ptr<Workitem>& item, QWidget* parent,
                   AbstractEventSource& source) {
    if (!item)
        throw Error(QStringLiteral("Trying to complete a workitem, while there's none selected"));
    if (completing_voids_a_pomodoro(*item)) {
        const auto answer = Prompts::warning(
            parent, QStringLiteral("Confirmation"),
            QStringLiteral("Are you sure you want to complete workitem '%1'? This will void "
                           "current pomodoro.")
                .arg(item->get_display_name()),
            PromptButton::Ok | PromptButton::Cancel, PromptButton::Cancel);
        if (answer != PromptButton::Ok)
            return;
    }
    source.execute<CompleteWorkitemStrategy>({item->get_uid(), QStringLiteral("finished")});
}

} // namespace lw
