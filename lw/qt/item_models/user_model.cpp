/*
 * Lists a tenant's users with the timer state each had when its row was made. A source change only
 * subscribes the handlers; the rows are replaced once that source reports its messages processed.
 * `set_row` is the one place that builds a finished cell, so loading, adding and renaming all go
 * through it and take a fresh state. No timer runs here, so a row's remaining time stands still
 * until the row is built again.
 */
#include "lw/qt/item_models/user_model.h"

#include "lw/core/base/clock.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/model_support.h"

namespace lw {

QString user_row_text(const QString& name, const QString& state, const Value& remaining) {
    if (state == QLatin1String("Idle"))
        return name;
    if (state == QLatin1String("Tracking"))
        return name + QStringLiteral(": ") + state;
    // A string is shown as it is, any other kind through its debug text. Name "Ann", state "Focus"
    // and remaining "5 min" give "Ann: Focus, 5 min left".
    const QString left =
        remaining.kind() == Value::Kind::String ? remaining.to_string() : remaining.debug_text();
    return name + QStringLiteral(": ") + state + QStringLiteral(", ") + left +
           QStringLiteral(" left");
}

UserModel::UserModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder)
    : QStandardItemModel(0, 1, parent), _source_holder(std::move(source_holder)) {
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &UserModel::_on_source_changed));
    setHorizontalHeaderItem(0, new QStandardItem(QString()));
}

void UserModel::set_row(int i, const std::shared_ptr<User>& user) {
    const auto [state, remaining] = user->get_state(Clock::current().now());
    const QFont& font = state == QLatin1String("Focus") ? _font_busy : _font_normal;
    const QString text = user_row_text(user->get_name(), state, remaining);
    auto* cell = new QStandardItem();
    set_text_and_tooltip(*cell, text);
    cell->setData(font, Qt::FontRole);
    cell->setData(object_variant(user), OBJECT_ROLE);
    cell->setData(kinds::TITLE, KIND_ROLE);
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // `setItem` deletes the cell that was there, so pointers to the old cell are invalid after
    // this call.
    setItem(i, 0, cell);
}

void UserModel::load(const std::shared_ptr<Tenant>& app) {
    removeRows(0, rowCount());
    if (!app)
        return;
    int counter = 0;
    for (const auto& user : app->values()) {
        if (user->is_system_user())
            continue;
        appendRow(new QStandardItem(QString()));
        // `counter` counts only the users shown, so it matches the row just appended. For System,
        // A, B, the System user is skipped and A and B get rows 0 and 1.
        set_row(counter++, user);
    }
}

void UserModel::_on_source_changed(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    source->on(events::AfterUserCreate,
               Handler::method(this, QStringLiteral("_user_added"), &UserModel::_user_added));
    source->on(events::AfterUserDelete,
               Handler::method(this, QStringLiteral("_user_removed"), &UserModel::_user_removed));
    source->on(events::AfterUserRename,
               Handler::method(this, QStringLiteral("_user_renamed"), &UserModel::_user_renamed));
    source->on(events::SourceMessagesProcessed,
               Handler::method(this, QStringLiteral("_on_messages"), &UserModel::_on_messages));
}

void UserModel::_on_messages(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    load(source ? source->get_data() : nullptr);
}

void UserModel::_user_added(const Params& params) {
    const auto user = params.at(u"user").item<User>();
    if (!user)
        return;
    appendRow(new QStandardItem(QString()));
    set_row(rowCount() - 1, user);
}

void UserModel::_user_removed(const Params& params) {
    // A null object or a user without a row changes nothing.
    remove_object_row(*this, params.at(u"user").to_item());
}

void UserModel::_user_renamed(const Params& params) {
    const auto user = params.at(u"user").to_item();
    const int row = user ? find_object_row(*this, *user) : -1;
    // The user comes from the cell, not from the event. The shared pointer returned by `object_of`
    // keeps it alive while `set_row` replaces the cell that held it.
    if (row >= 0)
        set_row(row, object_of<User>(item(row, 0)));
}

} // namespace lw
