/*
 * Turns a page of decoded issue records into work items of one backlog, and reports what was done.
 * Import runs in two phases: first each record is checked and reduced to a base name and a full
 * name with tags, then the backlog is found or created and the names are matched against its
 * items. The naming helpers only read the JSON and throw on a malformed record, which is why they
 * must all run before the first command. Matching goes by the base name alone, so an item is still
 * found after its tags have changed.
 */
#include "lw/core/import_export/github_import.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

namespace {

// `index` counts from 0, while the message counts from 1: index 2 with a wrong title reads "GitHub
// issue record 3 has a "title" that is not a text".
[[noreturn]] void bad_record(qsizetype index, const QString& what) {
    throw ValueError(QStringLiteral("GitHub issue record %1 %2").arg(index + 1).arg(what));
}

// A missing field and a null one both give nullptr, so callers treat them alike as "no value". The
// pointer refers into `issue` and must not outlive it.
const json::Json* field(const json::Json& issue, const char* name) {
    const auto it = issue.find(name);
    if (it == issue.end() || it->is_null())
        return nullptr;
    return &*it;
}

// `what` is the start of a sentence that this function ends with " is not a text", so callers pass
// fragments such as "has a "title" that".
QString text_field(const json::Json& value, qsizetype index, const QString& what) {
    if (!value.is_string())
        bad_record(index, what + QStringLiteral(" is not a text"));
    return json::to_qstring(value);
}

/// The inner text of an object field ("user.login"), or none when the field is null.
std::optional<QString> inner_text(const json::Json& issue, const char* outer, const char* inner,
                                  qsizetype index) {
    const json::Json* value = field(issue, outer);
    if (!value)
        return std::nullopt;
    const QString path =
        QStringLiteral("\"%1.%2\"").arg(QLatin1String(outer), QLatin1String(inner));
    if (!value->is_object())
        bad_record(index,
                   QStringLiteral("has a \"%1\" that is not an object").arg(QLatin1String(outer)));
    // Only a null or missing outer field means "no value". Once the object is there, its inner
    // field is required, and a null one fails in `text_field`.
    const auto it = value->find(inner);
    if (it == value->end())
        bad_record(index, QStringLiteral("has no ") + path);
    return text_field(*it, index, QStringLiteral("has a ") + path + QStringLiteral(" that"));
}

// Number and title are looked up directly instead of through `field`, because both are required: a
// null in either is an error here, not an absent value.
QString base_name(const json::Json& issue, qsizetype index) {
    if (!issue.is_object())
        bad_record(index, QStringLiteral("is not an object"));
    const auto number = issue.find("number");
    if (number == issue.end())
        bad_record(index, QStringLiteral("has no \"number\""));
    if (!number->is_number_integer())
        bad_record(index, QStringLiteral("has a \"number\" that is not a whole number"));
    const auto title = issue.find("title");
    if (title == issue.end())
        bad_record(index, QStringLiteral("has no \"title\""));
    // An unsigned number is read as quint64, since one above the qint64 maximum would come out
    // wrong if read as signed.
    const QString number_text = number->is_number_unsigned()
                                    ? QString::number(number->get<quint64>())
                                    : QString::number(number->get<qint64>());
    return number_text + QStringLiteral(" - ") +
           sanitize_imported_name(
               text_field(*title, index, QStringLiteral("has a \"title\" that")));
}

// The order of the tags is part of the name: creator, assignee, labels in their listed order,
// milestone, state. Changing it would make the next import rename unsealed items that have several
// tags.
QString tag_text(const json::Json& issue, const GithubTagOptions& tags, qsizetype index) {
    QStringList values;
    if (tags.tag_creator)
        if (auto v = inner_text(issue, "user", "login", index))
            values.append(*v);
    if (tags.tag_assignee)
        if (auto v = inner_text(issue, "assignee", "login", index))
            values.append(*v);
    if (tags.tag_labels) {
        if (const json::Json* labels = field(issue, "labels")) {
            if (!labels->is_array())
                bad_record(index, QStringLiteral("has \"labels\" that are not a list"));
            for (const json::Json& label : *labels) {
                if (!label.is_object())
                    bad_record(index, QStringLiteral("has a label that is not an object"));
                const auto it = label.find("name");
                if (it == label.end())
                    bad_record(index, QStringLiteral("has a label without \"name\""));
                values.append(text_field(*it, index, QStringLiteral("has a label \"name\" that")));
            }
        }
    }
    if (tags.tag_milestone)
        if (auto v = inner_text(issue, "milestone", "title", index))
            values.append(*v);
    if (tags.tag_state)
        if (const json::Json* state = field(issue, "state"))
            values.append(text_field(*state, index, QStringLiteral("has a \"state\" that")));
    QString out;
    for (const QString& value : values)
        out += QStringLiteral(" #") + sanitize_tag(value);
    return out;
}

// `tags` comes with a leading blank, which `mid(1)` drops: "12 - Crash" with " #bug #open" gives
// "12 - Crash [ #bug #open ]".
QString workitem_name(const QString& base, const QString& tags) {
    if (tags.isEmpty())
        return base;
    return base + QStringLiteral(" [ ") + tags.mid(1) + QStringLiteral(" ]");
}

} // namespace

// Uses the same helpers as the import, so a name shown beforehand is the one the import computes
// for the same record and options.
QString github_workitem_name(const json::Json& issue, const GithubTagOptions& tags,
                             qsizetype index) {
    return workitem_name(base_name(issue, index), tag_text(issue, tags, index));
}

QString import_github_issues(AbstractEventSource& source, const QString& name,
                             const json::Json& issues, const GithubTagOptions& tags,
                             GithubImportCounts* counts) {
    const std::shared_ptr<User> user = source.get_data()->get_current_user();
    if (!issues.is_array())
        throw ValueError(QStringLiteral("The GitHub issue records are not a list"));
    // Every record is read before any of them is imported: a page lands whole or not at all.
    struct Named {
        QString base;
        QString wanted;
    };
    QList<Named> names;
    names.reserve(qsizetype(issues.size()));
    for (const json::Json& issue : issues) {
        // One entry is appended per record, so the size so far is the position of the current
        // record.
        const qsizetype index = names.size();
        QString base = base_name(issue, index);
        QString wanted = workitem_name(base, tag_text(issue, tags, index));
        names.append({std::move(base), std::move(wanted)});
    }
    // The cleaned name serves both the search and the creation; comparing the raw one could miss a
    // backlog made by an earlier import.
    const QString backlog_name = sanitize_imported_name(name);

    QString report;
    std::shared_ptr<Backlog> backlog;
    for (const auto& candidate : user->values()) {
        if (candidate->get_name() == backlog_name) {
            backlog = candidate;
            break;
        }
    }
    if (backlog) {
        report += QStringLiteral("Found existing backlog \"%1\"\n").arg(backlog_name);
    } else {
        // The uid is made here so that the new backlog can be fetched from the user by it once the
        // command has run.
        const QString uid = generate_uid();
        source.execute<CreateBacklogStrategy>({uid, backlog_name});
        backlog = (*user)[uid];
        report += QStringLiteral("Created backlog \"%1\"\n").arg(backlog_name);
    }

    // Stands in when the caller passes no `counts`, so the loop can add to `total` without a null
    // check. The local counters cover this call alone and feed the report, while `total` may
    // already hold earlier pages.
    GithubImportCounts ignored;
    GithubImportCounts& total = counts ? *counts : ignored;
    int created = 0;
    int updated = 0;
    int skipped = 0;
    for (const auto& [base, wanted] : names) {
        std::shared_ptr<Workitem> found;
        // The base includes the " - " after the number, so issue 1 does not match an item named
        // "12 - Crash". The items are read anew for each record, which lets a record find an item
        // created earlier in this loop.
        for (const auto& workitem : backlog->values()) {
            if (workitem->get_name().startsWith(base)) {
                found = workitem;
                break;
            }
        }
        // The sealed test keeps a sealed item from reaching the rename below, even when its name
        // differs. An equal name is skipped too, so repeating an unchanged import issues no
        // rename.
        if (found && (found->is_sealed() || found->get_name() == wanted)) {
            ++skipped;
            ++total.skipped;
        } else if (!found) {
            // The counters move only after the command returns; if it throws, the change is not
            // counted.
            source.execute<CreateWorkitemStrategy>({generate_uid(), backlog->get_uid(), wanted});
            ++created;
            ++total.created;
        } else {
            source.execute<RenameWorkitemStrategy>({found->get_uid(), wanted});
            ++updated;
            ++total.updated;
        }
    }

    // This line appears even when nothing was created, unlike the two below. One new, one
    // unchanged and one relabelled issue give "Created 1", "Skipped 1" and "Updated 1", in that
    // order.
    if (created == 0)
        report += QStringLiteral("Did not create any new work items\n");
    else
        report += QStringLiteral("Created %1 work items\n").arg(created);
    if (skipped > 0)
        report += QStringLiteral("Skipped %1 existing work items\n").arg(skipped);
    if (updated > 0)
        report += QStringLiteral("Updated %1 existing work items\n").arg(updated);
    return report;
}

} // namespace lw
