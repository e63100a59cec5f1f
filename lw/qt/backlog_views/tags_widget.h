#pragma once

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QPushButton;

namespace lw {

class AbstractApplication;
class FlowLayout;
class Tag;

/// The strip of tag buttons under the backlog list: one checkable "#word" button per tag of the
/// current user, in the order of the user's tags, wrapping into lines. At most one is checked;
/// every pick, change of pick and dropping of a pick is announced as BeforeSelectionChanged /
/// AfterSelectionChanged {before, after} with the tags (looked up in the current user's tags at
/// that moment, none when it has no such tag), as the list views announce their rows.
///
/// It follows the holder's sources by itself. When the source changes, the old buttons go at
/// once without any selection event (they belong to a tree that is being replaced), tag events
/// are ignored while the new source replays, and the buttons are rebuilt from the current
/// user's tags when it has loaded; afterwards TagCreated adds a button at the end and
/// TagDeleted removes one. It is shown only while it holds a button and the tags feature is on
/// (`update_visibility`). Construct it with `new` and call `register_emitter` (the pane does).
class TagsWidget : public QFrame, public AbstractEventEmitter {
    Q_OBJECT
public:
    static constexpr ClassName<TagsWidget> CLASS_NAME{u"TagsWidget"};

    TagsWidget(QWidget* parent, AbstractApplication& application);
    ~TagsWidget() override;

    /// Unchecks the checked button, if any, without an event.
    void deselect();
    /// Stores `from_settings` as the feature switch when given; then shows the strip exactly
    /// while it holds a button and the switch is on.
    void update_visibility(std::optional<bool> from_settings = std::nullopt);

    /// The tag buttons, in order.
    QList<QPushButton*> buttons() const;
    FlowLayout& flow_layout() const { return *_layout; }
    bool should_be_visible() const { return _should_be_visible; }

    // Handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params);
    void _add_tag(const Params& params);
    void _delete_tag(const Params& params);
    void _init_tags(const Params& params);
    void _on_tag_toggled(QPushButton* widget, bool is_checked, const QString& uid);
    /// The current user's tag with that uid; none without a source, a current user or the tag.
    std::shared_ptr<Tag> _find_tag(const QString& uid) const;

private:
    void _add_button(const QString& uid);
    /// Removes every button without an event.
    void _remove_all_buttons();
    void _announce(const std::shared_ptr<Tag>& before, const std::shared_ptr<Tag>& after,
                   QPushButton* uncheck);

    AbstractApplication& _application;
    FlowLayout* _layout;
    SourcePtr _source;
    /// Whether the current source has finished its replay; tag events wait for it.
    bool _loaded = false;
    bool _should_be_visible = true;
};

} // namespace lw
