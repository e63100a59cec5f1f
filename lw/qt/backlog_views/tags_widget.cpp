/*
 * Keeps a row of checkable buttons in step with the current user's tags and turns clicks on them
 * into selection events. A source change empties the strip and subscribes to the new source; the
 * buttons are built once that source reports its messages processed, and `_loaded` holds tag
 * events back until then. A click goes through `_on_tag_toggled` to `_announce`, which emits the
 * before and after events around the silent unchecking of the earlier button. The buttons
 * themselves are the only record of what is selected, so lookups go from a button's object name
 * back to the user's tags.
 */
#include "lw/qt/backlog_views/tags_widget.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/abstract_tableview.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/backlog_views/flow_layout.h"
#include "lw/qt/delegates/shown_text.h"
#include "lw/qt/item_models/model_support.h"

#include <QPushButton>

namespace lw {

namespace {

const QStringList& strip_events() {
    static const QStringList names{events::BeforeSelectionChanged, events::AfterSelectionChanged};
    return names;
}

/// A button's tag uid: its object name without the leading "#".
QString uid_of(const QWidget* button) {
    return button->objectName().mid(1);
}

/// How much of a tag its button shows, in code points: a tag is a word of a name, and an
/// imported name can hold a word of any length, which made a button wider than any pane.
constexpr qsizetype kTagLabelLength = 40;

// Without the block, `setChecked(false)` would fire `toggled` and announce a second selection
// change. Putting the earlier blocking state back, rather than plain false, leaves a block set by
// a caller in force.
void uncheck_silently(QPushButton* button) {
    const bool was_blocked = button->blockSignals(true);
    button->setChecked(false);
    button->blockSignals(was_blocked);
}

} // namespace

TagsWidget::TagsWidget(QWidget* parent, AbstractApplication& application)
    : QFrame(parent),
      AbstractEventEmitter(strip_events(), application.get_settings()->callback_invoker()),
      _application(application) {
    setObjectName(QStringLiteral("tags_table"));
    _layout = new FlowLayout(this);
    setLayout(_layout);
    _application.get_source_holder()->on(events::AfterSourceChanged,
                                         Handler::method(this, QStringLiteral("_on_source_changed"),
                                                         &TagsWidget::_on_source_changed));
}

TagsWidget::~TagsWidget() = default;

QList<QPushButton*> TagsWidget::buttons() const {
    QList<QPushButton*> out;
    for (QWidget* widget : _layout->widgets())
        if (auto* button = qobject_cast<QPushButton*>(widget))
            out.append(button);
    return out;
}

void TagsWidget::_on_source_changed(const Params& params) {
    _source = AbstractEventSource::source_of(params.value(u"source"));
    // Cleared before subscribing, so tags created or deleted during the replay are ignored;
    // `_init_tags` reads the finished result instead.
    _loaded = false;
    // The old buttons name tags of a tree that is being replaced: they go now, silently.
    _remove_all_buttons();
    update_visibility();
    if (!_source)
        return;
    _source->on(events::TagCreated,
                Handler::method(this, QStringLiteral("_add_tag"), &TagsWidget::_add_tag));
    _source->on(events::TagDeleted,
                Handler::method(this, QStringLiteral("_delete_tag"), &TagsWidget::_delete_tag));
    _source->on(events::SourceMessagesProcessed,
                Handler::method(this, QStringLiteral("_init_tags"), &TagsWidget::_init_tags));
}

void TagsWidget::_init_tags(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    // Emptying the strip first means that a repeated run rebuilds the buttons instead of doubling
    // them.
    _remove_all_buttons();
    _loaded = true;
    // Data without the current user has no tags to show (the source's own report says why).
    const std::shared_ptr<User> user = source ? source->get_data()->find_current_user() : nullptr;
    if (user)
        for (const auto& tag : user->get_tags()->values())
            _add_button(tag->get_uid());
    update_visibility();
}

void TagsWidget::_add_tag(const Params& params) {
    if (!_loaded)
        return;
    const auto tag = params.at(u"tag").item<Tag>();
    if (!tag)
        return;
    _add_button(tag->get_uid());
    update_visibility();
}

void TagsWidget::_add_button(const QString& uid) {
    // The object name carries the full uid, which `uid_of` reads back, while the label may be cut
    // short. A differing length shows that it was cut, and only then does the tooltip give the
    // whole name.
    const QString name = u'#' + uid;
    const QString shown = shown_excerpt(uid, kTagLabelLength);
    auto* button = new QPushButton(text::escape_mnemonic(u'#' + shown), this);
    if (shown.size() != uid.size())
        button->setToolTip(name_tooltip(name));
    button->setObjectName(name);
    button->setProperty("class", QStringLiteral("tag_label"));
    button->setCheckable(true);
    connect(button, &QPushButton::toggled, this, [this, button, uid](bool checked) {
        run_guarded([&] { _on_tag_toggled(button, checked, uid); });
    });
    _layout->addWidget(button);
}

void TagsWidget::_remove_all_buttons() {
    // All at once: one at a time would place the remaining buttons again after each.
    for (QWidget* widget : _layout->take_widgets())
        widget->deleteLater();
}

void TagsWidget::_delete_tag(const Params& params) {
    if (!_loaded)
        return;
    const ItemPtr tag = params.at(u"tag").to_item();
    for (QPushButton* button : buttons()) {
        if (!tag || uid_of(button) != tag->get_uid())
            continue;
        // Announced while the button is still in the strip. `before` is none if the user's tags no
        // longer hold the tag by now.
        if (button->isChecked())
            _announce(_find_tag(tag->get_uid()), nullptr, button);
        _layout->removeWidget(button);
        button->deleteLater();
        break;
    }
    update_visibility();
}

void TagsWidget::_on_tag_toggled(QPushButton* widget, bool is_checked, const QString& uid) {
    if (!is_checked) {
        _announce(_find_tag(uid), nullptr, nullptr);
        return;
    }
    // `toggled` arrives after the state has changed, so for a moment two buttons can be checked.
    // With "a" checked and "b" clicked, the loop finds "a" and one event pair goes out with before
    // "a" and after "b"; with nothing checked earlier, `before` stays none.
    QPushButton* previously_checked = nullptr;
    std::shared_ptr<Tag> before;
    for (QPushButton* button : buttons()) {
        if (button != widget && button->isChecked()) {
            before = _find_tag(uid_of(button));
            previously_checked = button;
            break;
        }
    }
    _announce(before, _find_tag(uid), previously_checked);
}

void TagsWidget::_announce(const std::shared_ptr<Tag>& before, const std::shared_ptr<Tag>& after,
                           QPushButton* uncheck) {
    Params params{{QStringLiteral("before"), Value(before)},
                  {QStringLiteral("after"), Value(after)}};
    _emit(events::BeforeSelectionChanged, params);
    if (uncheck)
        uncheck_silently(uncheck);
    // Built afresh, so the second event does not depend on what handling the first did to
    // `params`.
    Params again{{QStringLiteral("before"), Value(before)},
                 {QStringLiteral("after"), Value(after)}};
    _emit(events::AfterSelectionChanged, again);
}

std::shared_ptr<Tag> TagsWidget::_find_tag(const QString& uid) const {
    // During a replay the tags are incomplete, so the lookup gives none, as it does without a
    // source.
    if (!_source || !_loaded)
        return nullptr;
    std::shared_ptr<User> user;
    try {
        user = _source->get_data()->get_current_user();
    } catch (const LookupError&) {
        return nullptr;
    }
    const auto& tags = user->get_tags();
    return tags->contains(uid) ? (*tags)[uid] : nullptr;
}

void TagsWidget::deselect() {
    for (QPushButton* button : buttons())
        if (button->isChecked())
            uncheck_silently(button);
}

void TagsWidget::update_visibility(std::optional<bool> from_settings) {
    const bool tag_exists = !buttons().isEmpty();
    // A call without an argument keeps the stored switch: once it is off, a tag added later gets
    // its button but the strip stays hidden.
    if (from_settings)
        _should_be_visible = *from_settings;
    setVisible(tag_exists && _should_be_visible);
}

} // namespace lw
