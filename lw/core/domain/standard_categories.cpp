/*
 * Builds the categories that a user starts with from one Markdown text. The text pieces are joined
 * with section headings into a single string, that string is parsed line by line into plain
 * templates, and the templates are turned into `Category` objects under a given root. The first
 * two results are function-local statics, made on first use and then shared by later calls, while
 * the categories themselves are new on each call. The parser relies on the order of headings and
 * separators in the text, so the pieces, the four section titles and the parsing rules have to
 * change together.
 */
#include "lw/core/domain/standard_categories.h"

#include "lw/core/domain/category.h"
#include "lw/core/base/errors.h"

#include <QList>
#include <QStringList>

namespace lw {

// The four hashes matter to the parser in `methods()`, which looks for "# " and "## " at the start
// of a line: a section heading matches neither and stays in the description. "See also" comes out
// as an h3 element holding "SEE ALSO".
QString h3(const QString& text) {
    return QStringLiteral("#### <h3 style=\"font-family: Noto Sans, Sans-serif;\">") +
           text.toUpper() + QStringLiteral("</h3>");
}

// The text pieces between the section headings, in order; standard_categories_text.cpp.
extern const char* const STANDARD_CATEGORY_PIECES[];
// The array is declared without a bound, so its length can't be taken with `sizeof` here and has
// to come from the file that defines it.
extern const int STANDARD_CATEGORY_PIECE_COUNT;

// The reference stays valid until the statics are destroyed at exit, so callers may keep it
// without a copy.
const QString& STANDARD_WORKITEM_CATEGORIES() {
    static const QString text = [] {
        const QStringList titles = {QStringLiteral("When to use it"), QStringLiteral("In practice"),
                                    QStringLiteral("Compared to other methods"),
                                    QStringLiteral("See also")};
        QString out;
        // A heading goes between two pieces and none after the last, so 21 pieces get 20 headings.
        // The titles repeat every four: piece 0 is followed by "When to use it", piece 3 by "See
        // also", and piece 4, which ends with the introduction of the next method, by "When to use
        // it" again. Adding or dropping a single piece would shift the titles of everything after
        // it.
        for (int i = 0; i < STANDARD_CATEGORY_PIECE_COUNT; ++i) {
            out += QString::fromUtf8(STANDARD_CATEGORY_PIECES[i]);
            if (i + 1 < STANDARD_CATEGORY_PIECE_COUNT)
                out += h3(titles[i % 4]);
        }
        return out;
    }();
    return text;
}

namespace {

// The parsed catalogue: built once per process, turned into fresh categories for every user.
struct GroupTemplate {
    QString uid;
    QString name;
    QString info;
};

struct MethodTemplate {
    QString uid;
    QString name;
    QString info;
    QList<GroupTemplate> groups;
};

// Trimming the joined text drops the blank lines around a description but keeps those between its
// paragraphs; nothing but blank lines gives an empty string.
QString flush(const QStringList& lines) {
    return lines.join(u'\n').trimmed();
}

// Takes a heading without its hashes and wants exactly one ": " in it. "A: A - Most important"
// gives the code "A" and the name "A - Most important"; a heading with no ": ", or a name that
// contains another one, throws a ValueError.
std::pair<QString, QString> split_heading(const QString& rest) {
    const qsizetype sep = rest.indexOf(QStringLiteral(": "));
    if (sep < 0 || rest.indexOf(QStringLiteral(": "), sep + 2) >= 0)
        throw ValueError(QStringLiteral("Malformed category preset heading: ") + rest);
    return {rest.left(sep), rest.mid(sep + 2)};
}

// Walks the text once, with `method` and `group` pointing at the templates being filled and
// `collected` holding the lines seen since the last group heading or separator. If a heading is
// malformed the exception leaves the static unset, so the next call parses again.
const QList<MethodTemplate>& methods() {
    static const QList<MethodTemplate> parsed = [] {
        QList<MethodTemplate> out;
        QStringList collected;
        // Both point into lists that may move their elements when they grow. They stay usable
        // because a method is appended only after a separator has cleared them, and a group's text
        // is written before the next group is appended.
        MethodTemplate* method = nullptr;
        GroupTemplate* group = nullptr;
        // The innermost open template gets the text: the group if there is one, otherwise the
        // method. With neither open, the lines are dropped by the caller's `clear()`.
        auto flush_into_current = [&] {
            if (group)
                group->info = flush(collected);
            else if (method)
                method->info = flush(collected);
        };
        for (const QString& raw : STANDARD_WORKITEM_CATEGORIES().split(u'\n')) {
            const QString line = raw.trimmed();
            // Nothing is flushed or cleared here, since the separator before a method heading has
            // already done both. Blank lines collected in between end up at the front of the
            // method's description and are trimmed off.
            if (line.startsWith(QLatin1String("# "))) {
                const auto [code, name] = split_heading(line.mid(2));
                // The codes become part of the uids: "# 123: 1-2-3 Rule" gives "#wg_123", and its
                // group "## 1: One large task" gives "#wg_123_1". Changing a code in the text
                // therefore changes the uid of the category.
                out.append(MethodTemplate{QStringLiteral("#wg_") + code, name, QString(), {}});
                method = &out.last();
            } else if (line.startsWith(QLatin1String("## "))) {
                // The first group heading closes the method's introduction with its four sections;
                // later ones close the group before. This has to come before the append, which may
                // move the list and leave `group` pointing at freed memory.
                flush_into_current();
                const auto [code, name] = split_heading(line.mid(3));
                // `method` is null after a separator, so a group heading must have a method
                // heading between it and the last separator.
                method->groups.append(GroupTemplate{method->uid + u'_' + code, name, QString()});
                group = &method->groups.last();
                collected.clear();
            } else if (line.startsWith(QLatin1String("---"))) {
                // This is what stores the text of a method's last group. Nothing is flushed after
                // the loop, so the text has to end with a separator line too, or the last group
                // would keep an empty description.
                flush_into_current();
                collected.clear();
                method = nullptr;
                group = nullptr;
            } else {
                collected.append(line);
            }
        }
        return out;
    }();
    return parsed;
}

// Passes `parent` to the new category but does not store the category there; the callers do that
// with `store()`. The "Info" argument is the same for all, and methods and groups get their own
// text through `set_info()` afterwards.
std::shared_ptr<Category> make_category(const QString& name, const QString& uid,
                                        const std::shared_ptr<Category>& parent, Timestamp now) {
    return std::make_shared<Category>(name, uid, true, QStringLiteral("Info"), parent, now);
}

} // namespace

std::shared_ptr<Category> get_standard_workitem_categories(const std::shared_ptr<Category>& root,
                                                           Timestamp now) {
    auto groups_node =
        make_category(QStringLiteral("Item Groups"), QStringLiteral("#workitem_groups"), root, now);
    // The templates are only read, so the categories made for one root are separate objects from
    // those made for another.
    for (const MethodTemplate& m : methods()) {
        auto method = make_category(m.name, m.uid, groups_node, now);
        method->set_info(m.info);
        groups_node->store(method->get_uid(), method);
        for (const GroupTemplate& g : m.groups) {
            auto group = make_category(g.name, g.uid, method, now);
            group->set_info(g.info);
            method->store(group->get_uid(), group);
        }
    }
    return groups_node;
}

void create_system_categories(const std::shared_ptr<Category>& root, Timestamp now) {
    // The subtree is built in full before `store()` is called, whether or not `root` already has a
    // child under this uid. The key must match the uid that `get_standard_workitem_categories`
    // gives the node.
    root->store(QStringLiteral("#workitem_groups"), get_standard_workitem_categories(root, now));
    static const QList<std::pair<QString, QString>> others = {
        {QStringLiteral("#workitem_shares"), QStringLiteral("Workitem Shares")},
        {QStringLiteral("#workitem_integrations"), QStringLiteral("Workitem Integrations")},
        {QStringLiteral("#workitem_tags"), QStringLiteral("Workitem Tags")},
        {QStringLiteral("#backlog_groups"), QStringLiteral("Backlog Groups")},
        {QStringLiteral("#backlog_shares"), QStringLiteral("Backlog Shares")},
        {QStringLiteral("#backlog_integrations"), QStringLiteral("Backlog Integrations")},
        {QStringLiteral("#backlog_tags"), QStringLiteral("Backlog Tags")},
    };
    // The list of uids and names is shared between calls, but each call makes new category objects
    // with `root` as their parent.
    for (const auto& [uid, name] : others)
        root->store(uid, make_category(name, uid, root, now));
}

} // namespace lw
