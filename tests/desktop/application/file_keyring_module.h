#pragma once

// A Secret Service as the keyring module reports it, kept in a JSON file so that its state
// outlives the process and a test can set it up, change it between runs and read it back:
//   "entries"          service + "/" + user to the stored password
//   "locked"           the collection is locked
//   "available"        a Secret Service answers at all
//   "unlock_at_prompt" what the user answers at an unlock prompt
//   "prompts", "writes", "removals"  how many of each there were
// A locked keyring shows nothing: a read that may unlock raises the prompt, a write or a
// removal raises it too (as a store into a locked collection does), and what stays locked is
// told as locked, never as "no entry".

#include "lw/qt/adapters/keyring_module_interface.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lw::test {

class FileKeyringModule final : public KeyringModule {
public:
    explicit FileKeyringModule(QString path) : _path(std::move(path)) {}

    bool is_available() override { return _load().value(u"available").toBool(true); }

    std::optional<QString> read(const QString& service, const QString& user, bool unlock,
                                KeyringCondition& condition, QString& error) override {
        QJsonObject all = _load();
        if (!_usable(all, unlock, condition, error))
            return std::nullopt;
        const QJsonObject entries = all.value(u"entries").toObject();
        const QString key = service + u'/' + user;
        if (!entries.contains(key))
            return std::nullopt;
        return entries.value(key).toString();
    }

    void write(const QString& service, const QString& user, const QString& password,
               KeyringCondition& condition, QString& error) override {
        QJsonObject all = _load();
        if (!_usable(all, true, condition, error))
            return;
        QJsonObject entries = all.value(u"entries").toObject();
        entries.insert(service + u'/' + user, password);
        all.insert(u"entries", entries);
        _count(all, u"writes");
    }

    bool remove(const QString& service, const QString& user, KeyringCondition& condition,
                QString& error) override {
        QJsonObject all = _load();
        if (!_usable(all, true, condition, error))
            return false;
        QJsonObject entries = all.value(u"entries").toObject();
        const bool had = entries.contains(service + u'/' + user);
        entries.remove(service + u'/' + user);
        all.insert(u"entries", entries);
        _count(all, u"removals");
        return had;
    }

private:
    /// Whether the call may go on: a missing service, or a locked collection that stays
    /// locked, says so in `condition`; `unlock` raises the prompt first.
    bool _usable(QJsonObject& all, bool unlock, KeyringCondition& condition, QString& error) {
        if (!all.value(u"available").toBool(true)) {
            condition = KeyringCondition::Unavailable;
            error = QStringLiteral("The name org.freedesktop.secrets was not provided");
            return false;
        }
        if (all.value(u"locked").toBool() && unlock) {
            if (all.value(u"unlock_at_prompt").toBool())
                all.insert(u"locked", false);
            _count(all, u"prompts");
        }
        if (all.value(u"locked").toBool()) {
            condition = KeyringCondition::Locked;
            return false;
        }
        return true;
    }

    void _count(QJsonObject& all, QStringView what) {
        all.insert(what, all.value(what).toInt() + 1);
        _save(all);
    }

    QJsonObject _load() const {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    void _save(const QJsonObject& all) const {
        QFile file(_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(all).toJson());
    }

    QString _path;
};

} // namespace lw::test
