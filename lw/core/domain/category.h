#pragma once

#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/item_set.h"

#include <optional>

namespace lw {

class Workitem;

/// The heading that a category's description starts with: a Markdown heading marker and an
/// HTML h2 element holding the text upper-cased and HTML-escaped.
QString h2(const QString& text);

/// A node of a user's category tree: sub-categories as children, a system flag, a Markdown
/// description (info) and the set of work items that use it. Its parent is the category above
/// it, or the `User` for the root ("#root").
class Category : public AbstractDataContainer<Category> {
public:
    Category(QString name, QString uid, bool is_system, std::optional<QString> info,
             const std::shared_ptr<AbstractDataItem>& parent, Timestamp create_date);
    ~Category() override;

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

private:
    bool _is_system;
    std::optional<QString> _info;
    ItemSet<Workitem> _uses;
};

} // namespace lw
