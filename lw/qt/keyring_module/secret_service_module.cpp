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

    std::optional<QString> read(const QString& service, const QString& user,
                                QString& error_text) override {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        gchar* password = secret_password_lookup_sync(
            schema(), nullptr, &error, "service", s.constData(), "user", u.constData(), nullptr);
        take_error(error, error_text);
        if (!password)
            return std::nullopt;
        QString out = QString::fromUtf8(password);
        secret_password_free(password);
        return out;
    }

    void write(const QString& service, const QString& user, const QString& password,
               QString& error_text) override {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        const QByteArray label = (service + u'/' + user).toUtf8();
        QByteArray p = password.toUtf8();
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   p.constData(), nullptr, &error, "service", s.constData(), "user",
                                   u.constData(), nullptr);
        p.fill('\0');
        take_error(error, error_text);
    }

    bool remove(const QString& service, const QString& user, QString& error_text) override {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8();
        const QByteArray u = user.toUtf8();
        const gboolean removed = secret_password_clear_sync(
            schema(), nullptr, &error, "service", s.constData(), "user", u.constData(), nullptr);
        take_error(error, error_text);
        return removed;
    }
};

} // namespace lw

#include "secret_service_module.moc"
