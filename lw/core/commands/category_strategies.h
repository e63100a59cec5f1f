#pragma once

#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/domain/item_set.h"

#include <QList>
#include <QSet>

namespace lw {

class Category;

/// The uids a category-list parameter names: the uids joined by ";", the empty text naming
/// none. Every piece counts, untrimmed (an empty piece is the uid "").
QSet<QString> parse_categories(const QString& param);

/// The user's categories that a category-list parameter names, each found by a depth-first
/// search of the user's whole tree. A LookupError "No category with id <uid> found" for the
/// first uid, in the order of the text, that names none.
ItemSet<Category> resolve_categories(const QString& param, const User& user);

/// The user-made categories below `root_category`, depth first, a parent before its children,
/// siblings in their order; system categories are never listed but their subtrees are walked,
/// and `root_category` itself is not listed. Taken from the tree as it stands (a copy).
QList<std::shared_ptr<Category>> get_custom_categories(const Category& root_category);

/// Adds a category under a parent category of the issuer's tree. Parameters: the new uid (free
/// in the issuer's whole tree), the parent's uid and the name. Logged as "CreateCategory".
class CreateCategoryStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CreateCategoryStrategy> CLASS_NAME{u"CreateCategoryStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    CreateCategoryStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_category_uid() const { return _category_uid; }
    const QString& get_parent_uid() const { return _parent_uid; }
    /// A new category's uid must not hold ";", which separates the uids of a category list;
    /// such categories in existing data files still replay.
    void check_new() const override;
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _category_uid;
    QString _parent_uid;
    QString _category_name;
};

/// Deletes a category with its whole subtree (each child by a sub-command, depth first) and
/// takes it off every work item that uses it. The root cannot be deleted. Parameter: the
/// category uid. Logged as "DeleteCategory".
class DeleteCategoryStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<DeleteCategoryStrategy> CLASS_NAME{u"DeleteCategoryStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    DeleteCategoryStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_category_uid() const { return _category_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _category_uid;
};

/// Renames a category other than the root; the same name changes nothing. Parameters: the
/// category uid and the new name. Logged as "RenameCategory".
class RenameCategoryStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RenameCategoryStrategy> CLASS_NAME{u"RenameCategoryStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    RenameCategoryStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                           const QStringList& params, const SettingsPtr& settings,
                           const Value& carry = Value());

    const QString& get_category_uid() const { return _category_uid; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _category_uid;
    QString _category_new_name;
};

/// Moves a category other than the root among its siblings, in front of the sibling that stood
/// at the new index (the number of siblings puts it last). Parameters: the category uid and the
/// new index, a decimal integer. Logged as "ReorderCategory".
class ReorderCategoryStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReorderCategoryStrategy> CLASS_NAME{u"ReorderCategoryStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ReorderCategoryStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                            const QStringList& params, const SettingsPtr& settings,
                            const Value& carry = Value());

    const QString& get_category_uid() const { return _category_uid; }
    qint64 get_new_index() const { return _new_index; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

private:
    QString _category_uid;
    qint64 _new_index;
};

} // namespace lw
