// The keyring module: the freedesktop Secret Service through libsecret, behind `KeyringModule`.

// GLib's headers use `signals` as a field name, which the project's QT_NO_KEYWORDS allows.
#include <libsecret/secret.h>

#include "lw/qt/adapters/keyring_module_interface.h"

#include <QObject>

namespace lw {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema out{};
        out.name = "org.larkwell.Secrets";
        out.flags = SECRET_SCHEMA_NONE;
        out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        out.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        out.attributes[2] = {nullptr, SecretSchemaAttributeType(0)};
        return out;
    }();
    return &s;
}

/// Takes ownership of a GError and puts its message into `out` (nothing when there is none).
void take_error(GError* error, QString& out) {
    if (!error)
        return;
    out = QString::fromUtf8(error->message);
    g_error_free(error);
}

/// Whether `error` says that no Secret Service answers (none was ever started, or it went
/// away), rather than that the service refused the call.
bool is_service_missing(const GError* error) {
    if (!error)
        return false;
    if (error->domain == G_DBUS_ERROR)
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
               error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
               error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_NO_SERVER ||
               error->code == G_DBUS_ERROR_DISCONNECTED ||
               error->code == G_DBUS_ERROR_SPAWN_FAILED ||
               error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
               error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED ||
               error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
               error->code == G_DBUS_ERROR_UNKNOWN_OBJECT;
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

/// Holds a GObject reference for a scope.
template <class T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* object) : p(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p)
            g_object_unref(p);
    }
};

/// What a search of the entry found.
struct Found {
    std::optional<QString> password;
    bool locked = false; // an item matched, but none of them could be read: all are locked
};

Found search(SecretService* service, GHashTable* attributes, bool unlock, GError** error) {
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS |
                      (unlock ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE);
    GList* items = secret_service_search_sync(service, schema(), attributes,
                                              SecretSearchFlags(flags), nullptr, error);
    Found out;
    for (GList* i = items; i; i = i->next) {
        auto* item = static_cast<SecretItem*>(i->data);
        if (out.password)
            continue;
        if (secret_item_get_locked(item)) {
            out.locked = true;
            continue;
        }
        SecretValue* value = secret_item_get_secret(item);
        if (!value) {
            // Unlocked but not loaded: the service may have unlocked it during the search.
            GError* load_error = nullptr;
            if (secret_item_load_secret_sync(item, nullptr, &load_error))
                value = secret_item_get_secret(item);
            if (load_error)
                g_error_free(load_error);
        }
        if (!value) {
            out.locked = true;
            continue;
        }
        out.password = QString::fromUtf8(secret_value_get_text(value));
        secret_value_unref(value);
    }
    if (out.password)
        out.locked = false;
    g_list_free_full(items, g_object_unref);
    return out;
}

/// The default collection, where new entries go, when the service has one.
SecretCollection* default_collection(SecretService* service) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    return collection;
}

/// Unlocks `collection` through the service's prompt; true when it is unlocked afterwards.
bool unlock_collection(SecretService* service, SecretCollection* collection, GError** error) {
    GList* objects = g_list_append(nullptr, collection);
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, objects, nullptr, &unlocked, error);
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    return count > 0;
}

} // namespace

class SecretServiceModule final : public QObject, public KeyringModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LW_KEYRING_MODULE_IID)
    Q_INTERFACES(lw::KeyringModule)

public:
    bool is_available() override {
        GError* error = nullptr;
        // Opening a session asks the service itself, so a bus without a Secret Service (or no
        // bus at all) answers false instead of failing later at the first read.
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (error) {
            g_error_free(error);
            return false;
        }
        g_object_unref(service);
        return true;
    }

    std::optional<QString> read(const QString& service, const QString& user, bool unlock,
                                KeyringCondition& condition, QString& error_text) override {
        GError* error = nullptr;
        const Ref<SecretService> secret_service(
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
        if (!secret_service.p) {
            condition = KeyringCondition::Unavailable;
            take_error(error, error_text);
            return std::nullopt;
        }
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        GHashTable* attributes = secret_attributes_build(schema(), "service", s.constData(), "user",
                                                         u.constData(), nullptr);
        Found found = search(secret_service.p, attributes, unlock, &error);
        if (!error && !found.password && !found.locked) {
            // No item answered. A locked collection need not show what it holds: only an
            // unlocked one says that there is no entry.
            const Ref<SecretCollection> collection(default_collection(secret_service.p));
            if (collection.p && secret_collection_get_locked(collection.p)) {
                if (unlock && unlock_collection(secret_service.p, collection.p, &error) && !error)
                    found = search(secret_service.p, attributes, false, &error);
                else
                    found.locked = true;
            }
        }
        g_hash_table_unref(attributes);
        if (error) {
            note_service_error(error, condition);
            take_error(error, error_text);
            return std::nullopt;
        }
        if (found.locked)
            condition = KeyringCondition::Locked;
        return found.password;
    }

    void write(const QString& service, const QString& user, const QString& password,
               KeyringCondition& condition, QString& error_text) override {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        const QByteArray label = (service + u'/' + user).toUtf8();
        QByteArray p = password.toUtf8();
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   p.constData(), nullptr, &error, "service", s.constData(), "user",
                                   u.constData(), nullptr);
        p.fill('\0');
        if (error) {
            note_service_error(error, condition);
            if (condition == KeyringCondition::None && is_default_collection_locked())
                condition = KeyringCondition::Locked;
        }
        take_error(error, error_text);
    }

    bool remove(const QString& service, const QString& user, KeyringCondition& condition,
                QString& error_text) override {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        const gboolean removed = secret_password_clear_sync(
            schema(), nullptr, &error, "service", s.constData(), "user", u.constData(), nullptr);
        if (error) {
            note_service_error(error, condition);
            take_error(error, error_text);
            return false;
        }
        if (!removed) {
            // A locked item is neither deleted nor reported: ask, without unlocking, whether
            // the entry is out of reach rather than absent.
            QString lookup_error;
            read(service, user, false, condition, lookup_error);
            if (condition != KeyringCondition::Locked)
                condition = KeyringCondition::None;
        }
        return removed;
    }

private:
    /// Notes in `condition` an error that says that no Secret Service answers; the next call
    /// then connects afresh, since a service started again has a new session.
    static void note_service_error(const GError* error, KeyringCondition& condition) {
        if (!is_service_missing(error))
            return;
        condition = KeyringCondition::Unavailable;
        secret_service_disconnect();
    }

    static bool is_default_collection_locked() {
        GError* error = nullptr;
        const Ref<SecretService> service(
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
        if (error)
            g_error_free(error);
        if (!service.p)
            return false;
        const Ref<SecretCollection> collection(default_collection(service.p));
        return collection.p && secret_collection_get_locked(collection.p);
    }
};

} // namespace lw

#include "secret_service_module.moc"
