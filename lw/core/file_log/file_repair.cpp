/*
 * Turns a damaged log of commands into one that a strict replay accepts, and can tell beforehand
 * which lines that would cost. The lines are read, decrypted and freed of repeats, sorted by time,
 * checked against a model of the users, backlogs and work items that exist at each point, then
 * renumbered and replayed in a trial source until the replay passes. These steps share one change
 * count and one report, and work in memory; the rewrite comes last and needs at least one change.
 * After an import the same steps run with a byte offset, and a line that starts before it stops
 * the repair where it would be dropped.
 */
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/file_log_internal.h"
#include "lw/core/file_log/rewrite_leftovers.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/tenant.h"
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

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace lw {

using file_log_detail::invalid_utf8;
using file_log_detail::quoted_line;
using file_log_detail::UndecryptableLines;
using file_log_detail::WatcherAside;

namespace {

// The report's lines for what the repair created, each named "[Repaired] ..." in the data.
const QString CREATED_USER = QStringLiteral("Created a missing user on first reference: ");
// repair_created_items() looks for these prefixes in the report, so the text written and the text
// searched for must come from the same constants.
const QString CREATED_BACKLOG = QStringLiteral("Created a missing backlog on first reference: ");
const QString CREATED_ORPHANS = QStringLiteral("Created a backlog for orphan workitems: ");
const QString CREATED_WORKITEM = QStringLiteral("Created a missing workitem on first reference: ");

/// The report's line for the encrypted lines that a repair sets aside: their count and numbers,
/// the first ones only when there are many (a file merged with one written under another key).
QString set_aside_line(const QList<qint64>& numbers) {
    // With 12 numbers the text names the first ten and ends in " and 2 more"; with exactly ten
    // there is no such ending.
    constexpr qsizetype kNamed = 10;
    QStringList named;
    for (qsizetype i = 0; i < numbers.size() && i < kNamed; ++i)
        named.append(QString::number(numbers[i]));
    QString where = (numbers.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                    named.join(QStringLiteral(", "));
    if (numbers.size() > kNamed)
        where += QStringLiteral(" and %1 more").arg(numbers.size() - kNamed);
    return QStringLiteral("Set aside %1 encrypted line(s) that could not be decrypted (damaged, "
                          "or written under another passphrase); the backup file keeps them: ")
               .arg(numbers.size()) +
           where;
}

} // namespace

// Without an offset no line counts as the user's own, so the repair may drop what it must. The
// empty callback is tested before each call and skipped.
std::pair<QStringList, std::optional<QString>> FileEventSource::repair() {
    return _repair(std::nullopt, {});
}

// A line that starts before the byte offset log_end counts as the user's own; one that starts at
// it or later came with the import.
std::pair<QStringList, std::optional<QString>>
FileEventSource::repair_after_import(qint64 log_end, const Breath& breath) {
    return _repair(log_end, breath);
}

// The size is the offset at which the next appended line starts, so it has to be taken before the
// import to serve as the boundary of repair_after_import(). For a missing file QFileInfo gives 0,
// and then no line counts as the user's own.
qint64 FileEventSource::get_log_end() const {
    return QFileInfo(_filename).size();
}

// Returns the report and the name of the backup file, which is absent when nothing changed and so
// nothing was written. A repair that cannot go on throws before _overwrite_file() is reached.
std::pair<QStringList, std::optional<QString>>
FileEventSource::_repair(std::optional<qint64> log_end, const Breath& breath) {
    // A data file that could not be read or made at the start: the same cause stops this.
    if (failed_opening())
        throw LogUnavailableError(get_failure());
    // The source has no watcher while its file is being rewritten. The destructor puts it back on
    // every way out, the exceptions below included.
    WatcherAside aside(_watcher);
    // Counts edits rather than lines: each command left out or created, the sorting as one, and
    // each new number. A command renumbered in two rounds of the trial counts twice. Zero means
    // that the file is not written.
    qint64 changes = 0;
    // After an import, the lines that the data file held before it are the user's own: the
    // clean-up may renumber them but never leaves one out. Where it would, it stops before
    // anything is written.
    QHash<const AbstractStrategy*, qint64> own_line;
    // With log_end at 500, a line starting at 480 is the user's own and one starting at 500 is
    // not.
    const auto is_own = [&log_end](const DataFileLine& line) {
        return log_end && line.offset < *log_end;
    };
    // The number is the line's place in the file as it was read, not the command's sequence
    // number, which the steps below may change.
    const auto stop_at_own = [](qint64 number, const QString& why) {
        throw CleanUpStoppedError(
            QStringLiteral("The clean-up after the import stopped: it would have left out line %1 "
                           "of the data file, which was there before the import (%2). The "
                           "clean-up never leaves out a line of your own, so the data file stays "
                           "as the import wrote it.")
                .arg(number)
                .arg(why));
    };
    // Removing what a killed rewrite left is no change of the data file.
    QStringList log_lines = remove_rewrite_leftovers(*_ops, _get_filename(), _now_ms());
    // Keeps file order, which the sorted copy is compared with later. It also keeps the commands
    // alive to the end of the repair, so their addresses can serve as keys in own_line.
    QList<StrategyPtr> parsed;
    UndecryptableLines undecryptable;
    // A line that repeats an earlier one (a copied line, a file merged twice by a sync tool)
    // would run its command twice. Lines are the same when they hold the same command: the
    // same number, time, user, name and parameters, once decrypted; an encrypted line and its
    // plain form are the same line, though their texts differ (a token never repeats).
    QHash<QString, qint64> first_line_of;

    {
        // The enclosing block ends the reader's life before the file is overwritten further down.
        DataFileReader reader(_get_filename());
        DataFileLine line;
        while (reader.next(line)) {
            if (breath)
                breath();
            try {
                if (!line.valid_utf8)
                    throw invalid_utf8(line);
                // Counted before decryption is tried, so a line that fails is in both the total
                // and the list of failures. Of 5 encrypted lines, 2 failures mean damage, while 5
                // failures refuse the repair. A line that is not valid UTF-8 has already thrown
                // and is in neither.
                if (line.text.startsWith(u'+'))
                    ++undecryptable.encrypted;
                const StrategyPtr strategy = _serializer->deserialize(line.text);
                // A line that yields no command is passed over without counting as a change, so it
                // does not cause a rewrite by itself.
                if (!strategy)
                    continue;
                // The key includes the sequence number, so two commands that differ in nothing but
                // their number, say 7 and 8, are both kept.
                const QString command = LineCodec::format_plain(CommandRecord{
                    strategy->get_sequence(), strategy->get_when(), strategy->get_user_identity(),
                    strategy->get_name(), strategy->get_params()});
                const auto earlier = first_line_of.constFind(command);
                if (earlier != first_line_of.constEnd()) {
                    // The earlier copy is the one kept, so an imported line that repeats one of
                    // the user's is dropped without a stop. A stop needs both copies to lie in the
                    // user's own part.
                    if (is_own(line))
                        stop_at_own(line.number,
                                    QStringLiteral("it repeats line %1").arg(*earlier));
                    log_lines.append(QStringLiteral("Skipped a duplicate line: line %1 is the "
                                                    "same as line %2")
                                         .arg(line.number)
                                         .arg(*earlier));
                    ++changes;
                    continue;
                }
                first_line_of.insert(command, line.number);
                parsed.append(strategy);
                if (is_own(line))
                    own_line.insert(strategy.get(), line.number);
            } catch (const UndecryptableLineError&) {
                if (is_own(line))
                    stop_at_own(line.number, QStringLiteral("it cannot be decrypted"));
                // Collected without counting a change yet, because whether this is damage or a
                // wrong passphrase is known only once the whole file has been read.
                undecryptable.numbers.append(line.number);
            } catch (const CleanUpStoppedError&) {
                // stop_at_own() can throw inside this try, for a repeated line. The stop must
                // leave the repair and not end up as a skipped line in the handler below.
                throw;
            } catch (const Error& e) {
                if (is_own(line))
                    stop_at_own(line.number, e.message());
                log_lines.append(QStringLiteral("Skipped invalid strategy (") + e.message() +
                                 QStringLiteral(") on ") + quoted_line(line));
                ++changes;
            }
        }
    }
    // Where no encrypted line decrypts, the passphrase is the likely cause rather than damage:
    // nothing is set aside.
    if (const auto refusal = file_log_detail::undecryptable_refusal(QStringLiteral("repair"),
                                                                    undecryptable, *_cryptograph))
        throw RewriteRefusedError(*refusal);
    // Past the refusal above, failures here mean that some other encrypted line did decrypt. The
    // failed lines never entered the parsed list, so a rewrite leaves them out; each counts as one
    // change.
    if (undecryptable.count() > 0) {
        log_lines.append(set_aside_line(undecryptable.numbers));
        changes += undecryptable.count();
    }

    // Order by time; equal times keep their file order.
    QList<StrategyPtr> sorted = parsed;
    // Stability matters because commands of the same moment may depend on each other, such as the
    // creation of a work item and the start of work on it. Times 10:05, 10:00, 10:05 put the
    // second command first and leave the other two in their order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const StrategyPtr& a, const StrategyPtr& b) {
        return a->get_when() < b->get_when();
    });
    // Compares the pointers place by place, so one moved command is enough to make the lists
    // differ.
    if (sorted != parsed) {
        ++changes;
        log_lines.append(QStringLiteral("Reordered strategies"));
    }

    // Reconcile what exists with what the commands refer to. The System user exists in every
    // tree from the start; no command creates it.
    QHash<QString, QSet<QString>> all_users{{ADMIN_USER, {}}};
    // Users map to the backlogs they created, and backlogs to the work items in them. Together
    // these tables describe what exists after the commands handled so far, so they must be updated
    // in the order of the replay.
    QHash<QString, QSet<QString>> all_backlogs;
    QSet<QString> all_workitems;
    // Entries stay when a work item or backlog is deleted, so a value found here has to be looked
    // up in all_backlogs before use.
    QHash<QString, QString> workitem_backlog; // where each known work item is now
    // Made when the first orphan turns up and then reused, so that orphans are gathered in one
    // backlog.
    std::optional<QString> repaired_backlog;
    QList<StrategyPtr> strategies;
    // The created command takes the time of the command that needs it and goes in just before it,
    // which keeps the list sorted. Its number 1 is provisional: the renumbering below sets the
    // final one.
    const auto insert_user = [&](const QString& identity, const AbstractStrategy& s) {
        strategies.append(std::make_shared<CreateUserStrategy>(
            1, s.get_when(), ADMIN_USER,
            QStringList{identity, QStringLiteral("[Repaired] ") + identity}, _settings));
        all_users.insert(identity, {});
        log_lines.append(CREATED_USER + identity);
        ++changes;
    };
    // The work items go with their backlog, so a later command for one of them is treated as an
    // orphan. The uid stays in its creator's set, which is why the deletion of a user checks that
    // each backlog still exists.
    const auto drop_backlog = [&](const QString& uid) {
        for (const QString& w : all_backlogs.value(uid))
            all_workitems.remove(w);
        all_backlogs.remove(uid);
    };

    for (const StrategyPtr& s : sorted) {
        if (breath)
            breath();
        const AbstractStrategy* raw = s.get();
        const QString actor = s->get_user_identity();
        // The author of a command must exist before it runs. The creation of a user is exempt, so
        // an unknown author of one is not created here.
        if (!dynamic_cast<const CreateUserStrategy*>(raw) && !all_users.contains(actor))
            insert_user(actor, *s);

        bool keep = true;
        // A command that the reconciling leaves out, with the report's line that says why.
        const auto drop = [&](const QString& why) {
            // A command created by the repair has no entry in own_line, and neither has an
            // imported one; only a line of the user's own stops here.
            if (const auto own = own_line.constFind(raw); own != own_line.constEnd())
                stop_at_own(*own, why);
            keep = false;
            log_lines.append(why);
            ++changes;
        };
        if (const auto* cu = dynamic_cast<const CreateUserStrategy*>(raw)) {
            const QString identity = cu->get_target_user_identity();
            // The System user is in the table from the start, so a command that creates it counts
            // as a duplicate.
            if (all_users.contains(identity)) {
                drop(QStringLiteral("Skipped a duplicate user: ") + identity);
            } else {
                all_users.insert(identity, {});
            }
        } else if (const auto* du = dynamic_cast<const DeleteUserStrategy*>(raw)) {
            const QString identity = du->get_target_user_identity();
            if (!all_users.contains(identity)) {
                drop(QStringLiteral("Skipped deletion of a non-existent user: ") + identity);
            } else {
                for (const QString& b : all_users.value(identity))
                    if (all_backlogs.contains(b))
                        drop_backlog(b);
                all_users.remove(identity);
            }
        } else if (const auto* ru = dynamic_cast<const RenameUserStrategy*>(raw)) {
            const QString identity = ru->get_target_user_identity();
            // The rename is kept: the missing user is created under a "[Repaired]" name just
            // before it, and the rename then applies to that user.
            if (!all_users.contains(identity))
                insert_user(identity, *s);
        } else if (const auto* cb = dynamic_cast<const CreateBacklogStrategy*>(raw)) {
            const QString uid = cb->get_backlog_uid();
            if (all_backlogs.contains(uid)) {
                drop(QStringLiteral("Skipped a duplicate backlog: ") + uid);
            } else {
                all_backlogs.insert(uid, {});
                // The check of the author above has made sure of this entry. Without it,
                // operator[] would quietly add a user to the model that no command creates.
                all_users[actor].insert(uid);
            }
        } else if (const auto* db = dynamic_cast<const DeleteBacklogStrategy*>(raw)) {
            const QString uid = db->get_backlog_uid();
            if (!all_backlogs.contains(uid)) {
                drop(QStringLiteral("Skipped deletion of a non-existent backlog: ") + uid);
            } else {
                drop_backlog(uid);
            }
        } else if (dynamic_cast<const RenameBacklogStrategy*>(raw) ||
                   dynamic_cast<const CreateWorkitemStrategy*>(raw)) {
            const auto* rb = dynamic_cast<const RenameBacklogStrategy*>(raw);
            const auto* cw = dynamic_cast<const CreateWorkitemStrategy*>(raw);
            // Renaming a backlog and creating a work item share this branch because both need the
            // backlog to exist first; one of the two pointers is set.
            const QString backlog_uid = rb ? rb->get_backlog_uid() : cw->get_backlog_uid();
            if (!all_backlogs.contains(backlog_uid)) {
                strategies.append(std::make_shared<CreateBacklogStrategy>(
                    1, s->get_when(), actor,
                    QStringList{backlog_uid, QStringLiteral("[Repaired] ") + backlog_uid},
                    _settings));
                all_backlogs.insert(backlog_uid, {});
                all_users[actor].insert(backlog_uid);
                log_lines.append(CREATED_BACKLOG + backlog_uid);
                ++changes;
            }
            if (cw) {
                const QString uid = cw->get_workitem_uid();
                // Uids are compared across all backlogs, so a second creation is dropped even when
                // it names another backlog.
                if (all_workitems.contains(uid)) {
                    drop(QStringLiteral("Skipped a duplicate workitem: ") + uid);
                } else {
                    all_workitems.insert(uid);
                    all_backlogs[backlog_uid].insert(uid);
                    workitem_backlog.insert(uid, backlog_uid);
                }
            }
        } else if (const auto* dw = dynamic_cast<const DeleteWorkitemStrategy*>(raw)) {
            const QString uid = dw->get_workitem_uid();
            if (!all_workitems.contains(uid)) {
                drop(QStringLiteral("Skipped deletion of a non-existent workitem: ") + uid);
            } else {
                all_workitems.remove(uid);
            }
        } else {
            // Stays empty for a command that is none of the kinds tested here; such a command is
            // kept as it is and left to the trial replay.
            std::optional<QString> workitem_uid;
            if (const auto* x = dynamic_cast<const RenameWorkitemStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const CompleteWorkitemStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const RestoreWorkitemStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const MoveWorkitemStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const ReorderWorkitemStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const UpdateWorkitemCategoriesStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const StartWorkStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const StartTimerStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const AddInterruptionStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const AddPomodoroStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            else if (const auto* x = dynamic_cast<const RemovePomodoroStrategy*>(raw))
                workitem_uid = x->get_workitem_uid();
            // If the first orphan is a completion of the unknown work item w7, the list gets a
            // backlog for orphans, a work item "[Repaired] w7" in it, and then the completion: two
            // changes. The next orphan needs one, its work item.
            if (workitem_uid && !all_workitems.contains(*workitem_uid)) {
                if (!repaired_backlog) {
                    repaired_backlog = generate_uid();
                    strategies.append(std::make_shared<CreateBacklogStrategy>(
                        1, s->get_when(), actor,
                        QStringList{*repaired_backlog,
                                    QStringLiteral("[Repaired] Orphan workitems")},
                        _settings));
                    all_backlogs.insert(*repaired_backlog, {});
                    all_users[actor].insert(*repaired_backlog);
                    log_lines.append(CREATED_ORPHANS + *repaired_backlog);
                    ++changes;
                }
                strategies.append(std::make_shared<CreateWorkitemStrategy>(
                    1, s->get_when(), actor,
                    QStringList{*workitem_uid, *repaired_backlog,
                                QStringLiteral("[Repaired] ") + *workitem_uid},
                    _settings));
                all_workitems.insert(*workitem_uid);
                all_backlogs[*repaired_backlog].insert(*workitem_uid);
                workitem_backlog.insert(*workitem_uid, *repaired_backlog);
                log_lines.append(CREATED_WORKITEM + *workitem_uid);
                ++changes;
            }
            // A work item moved into a known backlog goes with it when that is deleted.
            const auto* move = dynamic_cast<const MoveWorkitemStrategy*>(raw);
            // A move to an unknown backlog leaves the model alone; the command itself is kept, and
            // the trial replay decides on it.
            if (move && all_backlogs.contains(move->get_backlog_uid())) {
                const QString uid = move->get_workitem_uid();
                // find() is used because operator[] would bring a deleted source backlog back into
                // the model. Taking the work item out of the old set keeps a later deletion of
                // that backlog from removing it.
                const auto from = all_backlogs.find(workitem_backlog.value(uid));
                if (from != all_backlogs.end())
                    from->remove(uid);
                all_backlogs[move->get_backlog_uid()].insert(uid);
                workitem_backlog.insert(uid, move->get_backlog_uid());
            }
        }
        // Appended after whatever was created on its behalf, so the replay meets the creations
        // first.
        if (keep)
            strategies.append(s);
    }

    // Number, prove by a strict replay, and drop what the replay refuses, until it succeeds.
    for (;;) {
        // Tested in every round, since the removals below can empty the list too, and first()
        // needs at least one element.
        if (strategies.isEmpty())
            throw RewriteRefusedError(
                QStringLiteral("Cannot repair the data file: it holds no command that could be "
                               "kept. The data file was not changed."));
        // Numbering goes on from the first command's own number: 5, 6, 9 becomes 5, 6, 7 with one
        // change. If a created command comes first, its provisional 1 starts the count.
        qint64 n = strategies.first()->get_sequence();
        for (const StrategyPtr& s : strategies) {
            if (s->get_sequence() != n) {
                // Changes the command in place, which leaves own_line valid because it is keyed by
                // address and not by number.
                s->update_sequence(n);
                ++changes;
            }
            ++n;
        }
        log_lines.append(QStringLiteral("Renumbered strategies up to %1").arg(n - 1));

        // Each round gets a new tenant, because a failed replay leaves the old one partly filled.
        const auto tenant = Tenant::create(_settings);
        const auto trial = std::static_pointer_cast<FileEventSource>(clone(tenant, strategies));
        trial->_between_lines = breath;
        try {
            trial->start(true, true);
            log_lines.append(QStringLiteral("Tested successfully"));
            break;
        } catch (const Error& e) {
            // The failed command is found by pointer. An error that belongs to no command in the
            // list gives -1 and ends the repair, since there is nothing to remove before another
            // try. Otherwise each failed round shortens the list by one, so the loop ends.
            const StrategyPtr failed = trial->get_last_strategy();
            const qsizetype index = failed ? strategies.indexOf(failed) : -1;
            if (index < 0)
                throw Error(QStringLiteral("Cannot repair the data file: ") + e.message() +
                            QStringLiteral(". The data file was not changed."));
            // Commands created by the repair may be removed again here, as may imported ones.
            if (const auto own = own_line.constFind(failed.get()); own != own_line.constEnd())
                stop_at_own(*own, e.message());
            log_lines.append(QStringLiteral("Tested with an error: ") + e.message() +
                             QStringLiteral(". Removed failed strategy: ") + failed->class_name());
            strategies.removeAt(index);
            ++changes;
        }
    }

    std::optional<QString> backup_filename;
    if (changes > 0) {
        log_lines.append(QStringLiteral("Made %1 changes in total").arg(changes));
        backup_filename = _overwrite_file(strategies, log_lines, breath);
    } else {
        log_lines.append(QStringLiteral("No changes were made"));
    }
    return {log_lines, backup_filename};
}

// Reads the file without changing it and gives the text of a refusal, or nothing when no line
// stands in the way. The argument completes "Cannot ...", so it has to be a verb phrase. Repeated
// lines and commands that a replay would refuse are not looked for.
std::optional<QString> FileEventSource::lines_a_repair_takes_out(const QString& what) const {
    qint64 encrypted = 0;
    QList<qint64> undecryptable;
    QList<qint64> unreadable;
    DataFileReader reader(*_ops, _get_filename());
    DataFileLine line;
    while (reader.next(line)) {
        // A last line without its line break is one in progress or torn by a crash: an append
        // moves the torn one aside, and the other is its writer's.
        if (!line.text.endsWith(u'\n'))
            continue;
        try {
            if (!line.valid_utf8)
                throw invalid_utf8(line);
            if (line.text.startsWith(u'+'))
                ++encrypted;
            // The command is discarded; what counts is whether reading it throws, and which error.
            _serializer->deserialize(line.text);
        } catch (const UndecryptableLineError&) {
            undecryptable.append(line.number);
        } catch (const Error&) {
            unreadable.append(line.number);
        }
    }
    // Where no encrypted line decrypts, the repair sets none aside: the passphrase is the
    // likely cause, and the source refuses changes until it is set right.
    if (!UndecryptableLines{encrypted, undecryptable}.are_damage())
        undecryptable.clear();
    // If 1 of 3 encrypted lines failed, it is still listed here. If all 3 failed, the list was
    // emptied above and the unreadable lines alone decide.
    if (undecryptable.isEmpty() && unreadable.isEmpty())
        return std::nullopt;
    const auto listed = [](const QList<qint64>& numbers) {
        constexpr qsizetype kNamed = 10;
        QStringList named;
        for (qsizetype i = 0; i < numbers.size() && i < kNamed; ++i)
            named.append(QString::number(numbers[i]));
        QString text = (numbers.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                       named.join(QStringLiteral(", "));
        if (numbers.size() > kNamed)
            text += QStringLiteral(" and %1 more").arg(numbers.size() - kNamed);
        return text;
    };
    QStringList parts;
    if (!undecryptable.isEmpty())
        parts.append(QStringLiteral("%1 encrypted line(s) could not be decrypted (damaged, or "
                                    "written under another passphrase: %2)")
                         .arg(undecryptable.size())
                         .arg(listed(undecryptable)));
    if (!unreadable.isEmpty())
        parts.append(QStringLiteral("%1 line(s) could not be read (%2)")
                         .arg(unreadable.size())
                         .arg(listed(unreadable)));
    // The three texts are filled in by one call, so a percent sign followed by a digit in the
    // file's path is not mistaken for a placeholder.
    return QStringLiteral("Cannot %1: in your data file %2 %3, and the clean-up that follows an "
                          "import would move them out of it. Repair the data file first "
                          "(Settings > Connection > Repair): it sets them aside in a backup file "
                          "and names them. Then import the file again.")
        .arg(what, QDir::toNativeSeparators(_get_filename()), parts.join(QStringLiteral(", and ")));
}

// Matches the start of each line, so a uid or name later in the line cannot cause a match. One
// created item is enough; an empty report gives false.
bool repair_created_items(const QStringList& report) {
    for (const QString& line : report)
        for (const QString* created :
             {&CREATED_USER, &CREATED_BACKLOG, &CREATED_ORPHANS, &CREATED_WORKITEM})
            if (line.startsWith(*created))
                return true;
    return false;
}

} // namespace lw
