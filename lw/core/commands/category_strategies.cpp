/*
 * Carries out the create, delete, rename and reorder commands on a user's category tree, and turns
 * the semicolon-separated category lists of text parameters into uids or categories. Each command
 * finds its target by uid through the user and makes its change between a Before and an After
 * event; the root is refused where it would be deleted, renamed or moved. Deletion works from the
 * leaves up by running itself as a sub-command for each child, and also takes the category off the
 * work items that use it.
 */
#include "lw/core/commands/category_strategies.h"

#include "lw/core/domain/category.h"
#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {
namespace {

/// The uids of a category list in the order of the text, each once.
QStringList ordered_uids(const QString& param) {
    // Splitting an empty text would give one empty piece, not an empty list, and so a uid that the
    // text never named.
    if (param.isEmpty())
        return {};
    // "a;b;a" gives a, b: the first occurrence fixes the place. Empty pieces are kept, so "a;;b"
    // gives a, an empty uid and b.
    const QStringList pieces = param.split(u';');
    QStringList uids;
    if (pieces.size() <= 16) { // the usual few: a search of the short list beats a hash set
        for (const QString& uid : pieces)
            if (!uids.contains(uid))
                uids.append(uid);
        return uids;
    }
    // For longer lists the set keeps the duplicate test from growing with the square of the
    // length; the result follows the same rule as the short path.
    QSet<QString> seen;
    for (const QString& uid : pieces) {
        if (!seen.contains(uid)) {
            seen.insert(uid);
            uids.append(uid);
        }
    }
    return uids;
}

// Walks depth first, a parent before its children. A system category is left out but its
// descendants are still visited, and the category first passed in is not added itself.
void collect_custom_categories(const Category& parent, QList<std::shared_ptr<Category>>& out) {
    for (const auto& child : parent.values()) {
        if (!child->is_system())
            out.append(child);
        collect_custom_categories(*child, out);
    }
}

/// The issuer's category `uid`, found anywhere in the tree; a LookupError
/// "Category "<uid>" not found" when there is none.
std::shared_ptr<Category> require_category(const User& user, const QString& uid) {
    auto category = user.find_category_by_id(uid);
    if (!category)
        throw LookupError(QStringLiteral("Category \"%1\" not found").arg(uid));
    return category;
}

std::shared_ptr<Category> parent_category(const Category& category) {
    // Null when the parent is missing or is not a Category; callers refuse the root before they
    // dereference the result.
    return std::dynamic_pointer_cast<Category>(category.get_parent());
}

} // namespace

QSet<QString> parse_categories(const QString& param) {
    if (param.isEmpty())
        return {};
    const QStringList pieces = param.split(u';');
    // Repeats collapse and the order of the text is lost, unlike in ordered_uids.
    return QSet<QString>(pieces.begin(), pieces.end());
}

ItemSet<Category> resolve_categories(const QString& param, const User& user) {
    ItemSet<Category> categories;
    if (param.isEmpty())
        return categories;
    // Most lists name one category: the text itself is its uid, with no list made.
    if (!param.contains(u';')) {
        categories.insert(user.find_category_by_id(param, nullptr, true));
        return categories;
    }
    // Each distinct uid is looked up once, in text order, with the same arguments as in the single
    // case above.
    for (const QString& uid : ordered_uids(param))
        categories.insert(user.find_category_by_id(uid, nullptr, true));
    return categories;
}

QList<std::shared_ptr<Category>> get_custom_categories(const Category& root_category) {
    QList<std::shared_ptr<Category>> out;
    collect_custom_categories(root_category, out);
    return out;
}

CreateCategoryStrategy::CreateCategoryStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _category_uid(_param(0)),
      _parent_uid(_param(1)), _category_name(_param(2)) {}

void CreateCategoryStrategy::check_new() const {
    // A uid "a;b" would be read back from a category list as the two uids a and b. Because the
    // test stands here and not in the constructor or execute, commands already in a log still
    // replay.
    if (_category_uid.contains(u';'))
        throw ValueError(
            QStringLiteral("Category uid \"%1\" cannot contain \";\", the separator of category "
                           "lists")
                .arg(_category_uid));
}

void CreateCategoryStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto parent = user->find_category_by_id(_parent_uid);
    if (!parent)
        throw LookupError(QStringLiteral("Parent category \"%1\" does not exist").arg(_parent_uid));
    // Searches through the user and not just among this parent's children, because the other
    // commands name a category by its uid alone.
    if (user->find_category_by_id(_category_uid))
        throw ValueError(QStringLiteral("Child category \"%1\" already exists").arg(_category_uid));
    // A parent already at MAX_DEPTH can take no child; one level higher it still can.
    if (parent->get_depth() >= Category::MAX_DEPTH)
        throw ValueError(category_too_deep_message(_category_uid));

    Params before{{QStringLiteral("category_name"), _category_name},
                  {QStringLiteral("parent_category"), parent},
                  {QStringLiteral("category_uid"), _category_uid}};
    emit_event(events::BeforeCategoryCreate, before, _carry);
    const auto category = std::make_shared<Category>(_category_name, _category_uid, false,
                                                     std::nullopt, parent, _when);
    parent->store(_category_uid, category);
    category->item_updated(_when);
    Params after{{QStringLiteral("category"), category}};
    emit_event(events::AfterCategoryCreate, after, _carry);
}

DeleteCategoryStrategy::DeleteCategoryStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry),
      _category_uid(_param(0)) {}

void DeleteCategoryStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto category = require_category(*user, _category_uid);
    // The result of parent_category is dereferenced below without a test, so the root must be
    // refused here, before any event or change.
    if (category->is_root())
        throw ValueError(QStringLiteral("Cannot delete root category"));

    Params params{{QStringLiteral("category"), category}};
    emit_event(events::BeforeCategoryDelete, params, _carry);
    // A copy: each sub-command takes its child out of the list being walked.
    const auto children = category->values();
    // Each child is found again by uid through the user, so this category must stay in the tree
    // until the loop ends. When a holds b, deleting a removes b first, and b's events fall between
    // a's two.
    for (const auto& child : children)
        execute_another<DeleteCategoryStrategy>(emit_event, data, {child->get_uid()});
    category->item_updated(_when);
    // Work items let go of the category before it leaves the tree, so they do not go on naming one
    // that can no longer be found there.
    for (const auto& workitem : category->get_uses().values())
        workitem->remove_category(*category);
    // The local shared pointer still owns the category after this removal, so the After event can
    // carry it.
    parent_category(*category)->remove(_category_uid);
    emit_event(events::AfterCategoryDelete, params, _carry);
}

RenameCategoryStrategy::RenameCategoryStrategy(qint64 seq, const Timestamp& when,
                                               const QString& user_identity,
                                               const QStringList& params,
                                               const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _category_uid(_param(0)),
      _category_new_name(_param(1)) {}

void RenameCategoryStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto category = require_category(*user, _category_uid);
    // Checked before the names are compared, so the root is refused even when the new name equals
    // the old one.
    if (category->is_root())
        throw ValueError(QStringLiteral("Cannot rename root category"));
    if (_category_new_name == category->get_name())
        return;

    Params params{{QStringLiteral("category"), category},
                  {QStringLiteral("old_name"), category->get_name()},
                  {QStringLiteral("new_name"), _category_new_name}};
    emit_event(events::BeforeCategoryRename, params, _carry);
    category->set_name(_category_new_name);
    category->item_updated(_when);
    emit_event(events::AfterCategoryRename, params, _carry);
}

ReorderCategoryStrategy::ReorderCategoryStrategy(qint64 seq, const Timestamp& when,
                                                 const QString& user_identity,
                                                 const QStringList& params,
                                                 const SettingsPtr& settings, const Value& carry)
    : AbstractStrategy(seq, when, user_identity, params, settings, carry), _category_uid(_param(0)),
      _new_index(_int_param(1)) {}

void ReorderCategoryStrategy::execute(const EmitFn& emit_event, Tenant& data) {
    const auto user = data.get_user(_user_identity);
    const auto category = require_category(*user, _category_uid);
    if (category->is_root())
        throw ValueError(QStringLiteral("Cannot reorder root category"));

    Params params{{QStringLiteral("category"), category},
                  {QStringLiteral("new_index"), _new_index}};
    emit_event(events::BeforeCategoryReorder, params, _carry);
    // The category moves only among its siblings: the parent is taken from the tree, not from a
    // parameter.
    parent_category(*category)->move_child(*category, _new_index);
    category->item_updated(_when);
    emit_event(events::AfterCategoryReorder, params, _carry);
}

} // namespace lw
