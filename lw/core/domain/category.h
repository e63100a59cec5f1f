#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/item_set.h"

#include <optional>

namespace lw {

class Workitem;

/// The heading that a category's description starts with: a Markdown heading marker and an
/// HTML h2 element holding the text upper-cased, HTML-escaped and Markdown-escaped.
QString h2(const QString& text);

/// Why a category cannot be created that deep.
QString category_too_deep_message(const QString& uid);

/// A node of a user's category tree: sub-categories as children, a system flag, a Markdown
/// description (info) and the set of work items that use it. Its parent is the category above
/// it, or the `User` for the root ("#root").
///
/// A tree is at most `MAX_DEPTH` levels below its root, so that every walk over it may recurse
/// (freeing it does). Its categories are found by uid through an index that the tree keeps as
/// categories are stored and removed.
class Category : public AbstractDataContainer<Category> {
public:
    static constexpr ClassName<Category> CLASS_NAME{u"Category"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// Far beyond any real use: the system categories reach 3.
    static constexpr int MAX_DEPTH = 100;

    /// A ValueError when the parent is a category already `MAX_DEPTH` below its root.
    Category(QString name, QString uid, bool is_system, std::optional<QString> info,
             const std::shared_ptr<AbstractDataItem>& parent, Timestamp create_date);
    ~Category() override;

    /// 0 for a root, 1 for its children, and so on.
    int get_depth() const { return _depth; }
    /// The category stored under `uid` in this category's tree (anywhere, not only below this
    /// one; a root counts once it has children), or null.
    std::shared_ptr<Category> find_in_tree(const QString& uid) const;
    /// Whether this category is `ancestor` or lies below it.
    bool is_within(const Category& ancestor) const;

    bool is_root() const { return _uid == QLatin1String("#root"); }
    bool is_system() const { return _is_system; }
    /// The raw info text, or nothing.
    const std::optional<QString>& get_raw_info() const { return _info; }
    /// Replaces the info text; only the preset builder does this, right after construction.
    void set_info(std::optional<QString> info) { _info = std::move(info); }
    /// The description as Markdown under the h2 heading of the short name.
    QString get_info() const;
    /// The name up to its first "(", trimmed; the name unchanged when it has none.
    QString get_short_name() const;
    /// The description as plain text: no "**", no "Details:" paragraphs, wrapped at 80.
    QString get_plaintext_info() const;
    void add_usage(const std::shared_ptr<Workitem>& usage);
    /// A LookupError when the work item does not use this category.
    void remove_usage(const AbstractDataItem& usage);
    const ItemSet<Workitem>& get_uses() const { return _uses; }

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    Params to_dict() const override;
    /// "Category <uid> - <name>[ (system)], <n> uses".
    QString to_text() const override;

protected:
    void _child_stored(const QString& uid, Category& child) override;
    void _child_removing(const QString& uid, Category& child) override;

private:
    /// The categories stored in one tree, by uid; shared by all of them.
    struct TreeIndex {
        QHash<QString, std::weak_ptr<Category>> by_uid;
    };

    std::shared_ptr<TreeIndex> _tree;
    int _depth = 0;
    bool _is_system;
    std::optional<QString> _info;
    ItemSet<Workitem> _uses;
};

} // namespace lw
