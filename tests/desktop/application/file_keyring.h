/*
 * Every call reads the whole file again, and write() and remove() store it again as a whole.
 * Nothing is cached, so another process using the same path sees the last state written.
 */
#pragma once

// A keyring kept in a JSON file, so that a secret outlives the process that wrote it.

#include "lw/qt/adapters/keyring.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lw::test {

class FileKeyring : public Keyring {
public:
    explicit FileKeyring(QString path) : _path(std::move(path)) {}

    bool is_available() override { return true; }
    // An absent entry gives nullopt, while a stored empty password comes back as an empty string.
    std::optional<QString> read(const QString& service, const QString& user) override {
        const QJsonObject all = _load();
        const QString key = service + u'/' + user;
        if (!all.contains(key))
            return std::nullopt;
        return all.value(key).toString();
    }
    void write(const QString& service, const QString& user, const QString& password) override {
        QJsonObject all = _load();
        all.insert(service + u'/' + user, password);
        _save(all);
    }
    bool remove(const QString& service, const QString& user) override {
        QJsonObject all = _load();
        const bool had = all.contains(service + u'/' + user);
        all.remove(service + u'/' + user);
        // The file is written even if there was nothing to remove.
        _save(all);
        return had;
    }

private:
    QJsonObject _load() const {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A missing or unparsable file counts as an empty keyring, so the first write needs no
        // preparation.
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
