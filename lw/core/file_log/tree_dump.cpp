#include "lw/core/file_log/tree_dump.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/base/type_name.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/strategy_factory.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/import_export.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>

namespace lw {

namespace {

QString date_text(const OptTimestamp& t) {
    return to_text(t);
}

} // namespace

// Pomodoros never started keep no durations of their own (they take the settings' defaults
// when they are replayed), so those are left out.

QStringList compressed_tree_lines(const Tenant& tenant) {
    QStringList out;
    for (const auto& user : tenant.values()) {
        if (user->is_system_user())
            continue;
        out << QStringLiteral("User %1 \"%2\" created %3")
                   .arg(user->get_identity(), user->get_name(), user->get_create_date().to_text());
        QStringList categories;
        for (const auto& category : get_custom_categories(*user->get_root_category())) {
            const auto parent = category->get_parent();
            categories << QStringLiteral("  Category %1 \"%2\" under %3 created %4, %5 uses")
                              .arg(category->get_uid(), category->get_name(),
                                   parent ? parent->get_uid() : QStringLiteral("-"),
                                   category->get_create_date().to_text())
                              .arg(category->get_uses().size());
        }
        categories.sort();
        out << categories;
        for (const auto& backlog : user->values()) {
            out << QStringLiteral("  Backlog %1 \"%2\" created %3")
                       .arg(backlog->get_uid(), backlog->get_name(),
                            backlog->get_create_date().to_text());
            for (const auto& w : backlog->values()) {
                QStringList category_uids;
                for (const auto& c : w->get_categories().values())
                    category_uids << c->get_uid();
                category_uids.sort();
                out << QStringLiteral("    Workitem %1 \"%2\" %3 created %4 started %5 ended %6 "
                                      "categories [%7]")
                           .arg(w->get_uid(), w->get_name(), w->get_state(),
                                w->get_create_date().to_text(), date_text(w->get_work_start_date()),
                                date_text(w->get_work_end_date()),
                                category_uids.join(QLatin1Char(';')));
                for (const Interval& interval : w->get_intervals())
                    out << QStringLiteral("      Interval ") + interval.to_text();
                for (const auto& p : w->values()) {
                    QString line =
                        QStringLiteral("      Pomodoro %1 %2 planned %3 created %4 "
                                       "work %5 rest %6 completed %7")
                            .arg(p->get_type(), p->get_state(), bool_text(p->is_planned()),
                                 p->get_create_date().to_text(),
                                 date_text(p->get_work_start_date()),
                                 date_text(p->get_type() == POMODORO_TYPE_NORMAL
                                               ? p->get_rest_start_date()
                                               : OptTimestamp()),
                                 date_text(p->get_completion_date()));
                    if (p->get_work_start_date() && p->get_type() == POMODORO_TYPE_NORMAL)
                        line += QStringLiteral(" durations %1/%2")
                                    .arg(text::float_repr(p->get_work_duration()),
                                         text::float_repr(p->get_rest_duration()));
                    out << line;
                    for (const auto& i : p->values())
                        out << QStringLiteral("        Interruption \"%1\" %2 created %3 void %4")
                                   .arg(i->get_reason().value_or(QStringLiteral("<none>")),
                                        i->get_duration() ? i->get_duration()->to_text()
                                                          : QStringLiteral("<none>"),
                                        i->get_create_date().to_text(),
                                        bool_text(i->get_void_flag()));
                }
            }
        }
        const auto timer = user->get_timer();
        const auto running = timer->get_running_pomodoro();
        out << QStringLiteral("  Timer %1 on %2")
                   .arg(timer->get_state(), running && running->get_parent()
                                                ? running->get_parent()->get_uid()
                                                : QStringLiteral("-"));
    }
    return out;
}

} // namespace lw
