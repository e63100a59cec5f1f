/*
 * Builds category trees whose members can be looked up by uid, and renders categories as text. A
 * category created under another one shares its parent's index, while any other starts a new
 * index. Construction alone does not enter a category there: storing a child adds it with its
 * whole subtree, and removing it takes the subtree out again. The index holds weak links, so it
 * keeps no category alive. Descriptions come out either as Markdown under a heading or as wrapped
 * plain text.
 */
#include "lw/core/domain/category.h"

#include "lw/core/base/text.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

QString h2(const QString& text) {
    // Upper-case first, then escape: escaping first would turn "&amp;" into "&AMP;". The
    // description is Markdown with the heading as HTML in it, so a name must not be able to
    // inject either: escaped for HTML, then for Markdown, whose reader hands the heading's text
    // on to the HTML reader once it has taken its own escapes away.
    return QStringLiteral("### <h2 style=\"font-family: Noto Sans, Sans-serif;\">") +
           text::markdown_escape(text::escape_html(text.toUpper())) + QStringLiteral("</h2>");
}

Category::Category(QString name, QString uid, bool is_system, std::optional<QString> info,
                   const std::shared_ptr<AbstractDataItem>& parent, Timestamp create_date)
    : AbstractDataContainer<Category>(std::move(name), parent, std::move(uid), create_date),
      _is_system(is_system), _info(std::move(info)) {
    if (const auto* above = dynamic_cast<const Category*>(parent.get())) {
        // A parent at depth 99 may still get a child, at depth 100; a parent at depth 100 may not.
        if (above->_depth >= MAX_DEPTH)
            throw ValueError(category_too_deep_message(_uid));
        _tree = above->_tree;
        _depth = above->_depth + 1;
    } else {
        _tree = std::make_shared<TreeIndex>();
    }
}

Category::~Category() = default;

QString category_too_deep_message(const QString& uid) {
    return QStringLiteral("Cannot create category \"%1\": categories nest at most %2 levels "
                          "deep")
        .arg(text::excerpt(uid))
        .arg(Category::MAX_DEPTH);
}

std::shared_ptr<Category> Category::find_in_tree(const QString& uid) const {
    // An unknown uid yields an empty weak link, which locks to null just as an expired one does.
    return _tree->by_uid.value(uid).lock();
}

bool Category::is_within(const Category& ancestor) const {
    // Starts at this category itself, so a category is within itself. The walk ends at the first
    // parent that is not a category, such as the user above a root.
    for (const Category* c = this; c;) {
        if (c == &ancestor)
            return true;
        const auto parent = c->get_parent();
        c = dynamic_cast<const Category*>(parent.get());
    }
    return false;
}

void Category::_child_stored(const QString& /*uid*/, Category& child) {
    TreeIndex& index = *_tree;
    // No category stores the root as its child, so it enters the index along with its first child.
    // The constructor could not do this, as shared_from_this needs an owning shared pointer first.
    if (_depth == 0 && !index.by_uid.contains(_uid))
        index.by_uid.insert(_uid, std::static_pointer_cast<Category>(shared_from_this()));
    // The child may bring a subtree of its own (the system categories are built that way).
    QList<Category*> pending{&child};
    while (!pending.isEmpty()) {
        Category* c = pending.takeLast();
        // A uid not seen before gets an empty slot here, which counts as expired and is filled
        // below.
        auto& slot = index.by_uid[c->get_uid()];
        if (slot.expired()) // uids are unique in a tree; the first one stays
            slot = std::static_pointer_cast<Category>(c->shared_from_this());
        for (const auto& grandchild : c->values())
            pending.append(grandchild.get());
    }
}

void Category::_child_removing(const QString& /*uid*/, Category& child) {
    TreeIndex& index = *_tree;
    QList<const Category*> pending{&child};
    while (!pending.isEmpty()) {
        const Category* c = pending.takeLast();
        const auto it = index.by_uid.find(c->get_uid());
        // The slot may belong to another category with the same uid, since the first one stored
        // keeps it. Comparing addresses leaves that entry in place.
        if (it != index.by_uid.end() && it->lock().get() == c)
            index.by_uid.erase(it);
        for (const auto& grandchild : c->values())
            pending.append(grandchild.get());
    }
}

QString Category::get_info() const {
    // Empty info is treated like absent info, and both give the "No description" text.
    if (_info && !_info->isEmpty())
        return u'\n' + h2(get_short_name()) + QStringLiteral("\n\n") + *_info + u'\n';
    return h2(get_short_name()) + QStringLiteral("\n\n*No description*\n");
}

QString Category::get_short_name() const {
    const qsizetype paren = _name.indexOf(u'(');
    if (paren < 0)
        return _name;
    // "Work (deep)" becomes "Work"; a name that starts with "(" becomes empty.
    return _name.left(paren).trimmed();
}

QString Category::get_plaintext_info() const {
    QString text = (_info && !_info->isEmpty()) ? *_info : _name;
    text = text.trimmed();
    // The bold marks go before the split, so that a paragraph starting with "**Details:**" is
    // recognized and dropped too.
    text.replace(QStringLiteral("**"), QString());
    QStringList paragraphs;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        if (paragraph.startsWith(QLatin1String("Details:")))
            continue;
        paragraphs << text::fill(paragraph, 80);
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

void Category::add_usage(const std::shared_ptr<Workitem>& usage) {
    _uses.insert(usage);
}

void Category::remove_usage(const AbstractDataItem& usage) {
    _uses.remove(usage);
}

QString Category::dump(const QString& indent, bool mask_uid, bool mask_last_modified) const {
    QString out = AbstractDataContainer<Category>::dump(indent, mask_uid, mask_last_modified);
    out += u'\n' + indent + QStringLiteral("  System: ") + bool_text(_is_system);
    // Shows only the length of the info. Empty info reads "<0> characters", and "None" means there
    // is no info at all.
    out += u'\n' + indent + QStringLiteral("  Info: ") +
           (_info ? QStringLiteral("<%1> characters").arg(text::code_point_length(*_info))
                  : QStringLiteral("None"));
    out += u'\n' + indent + QStringLiteral("  Uses: <%1>").arg(_uses.size());
    return out;
}

Params Category::to_dict() const {
    Params d = AbstractDataContainer<Category>::to_dict();
    d.set(QStringLiteral("is_system"), _is_system);
    return d;
}

QString Category::to_text() const {
    return QStringLiteral("Category ") + _uid + QStringLiteral(" - ") + _name +
           (_is_system ? QStringLiteral(" (system)") : QString()) + QStringLiteral(", ") +
           QString::number(_uses.size()) + QStringLiteral(" uses");
}

} // namespace lw
