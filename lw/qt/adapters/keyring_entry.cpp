#include "lw/qt/adapters/keyring_entry.h"

#include "lw/core/base/errors.h"

namespace lw {
namespace {

json::Json parse_secret_object(const std::optional<QString>& password) {
    if (!password || password->isEmpty())
        return json::Json::object();
    json::Json entry = json::parse(*password);
    if (!entry.is_object())
        throw ValueError(QStringLiteral("The keyring entry of the settings is not a JSON object"));
    return entry;
}

Params secret_params(const json::Json& entry) {
    Params out;
    for (const auto& [key, value] : entry.items()) {
        const QString name = json::from_utf8(key);
        if (value.is_null())
            out.set(name, Value());
        else if (value.is_string())
            out.set(name, json::to_qstring(value));
        else
            throw ValueError(QStringLiteral("The keyring entry holds a value for %1 that is not "
                                            "a text")
                                 .arg(name));
    }
    return out;
}

} // namespace

KeyringEntry::KeyringEntry(std::shared_ptr<Keyring> keyring, QString service)
    : _keyring(std::move(keyring)), _service(std::move(service)) {}

void KeyringEntry::open() {
    // Whether the entry holds what it should is for its readers to find out: only the keyring's
    // answer counts here.
    _keyring->read(_service, SECRET_NAME);
    _open = true;
}

json::Json KeyringEntry::read() const {
    // `read` unlocks a locked keyring, or fails: an empty answer is an unlocked keyring's.
    return parse_secret_object(_keyring->read(_service, SECRET_NAME));
}

Params KeyringEntry::read_params() const {
    return secret_params(read());
}

Params KeyringEntry::read_params_without_unlocking() const {
    return secret_params(
        parse_secret_object(_keyring->read_without_unlocking(_service, SECRET_NAME)));
}

void KeyringEntry::check_readable() const {
    _keyring->read(_service, SECRET_NAME);
}

std::optional<QString> KeyringEntry::_read_before_change() const {
    if (!_open)
        throw KeyringError(QStringLiteral("The keyring entry was not read when Larkwell started, "
                                          "so it is neither written nor removed until the next "
                                          "start"));
    // Read again now: the keyring may have been locked since the start (it is asked to unlock,
    // or nothing happens), and what is kept is what it holds now.
    return _keyring->read(_service, SECRET_NAME);
}

void KeyringEntry::change(const std::function<void(json::Json&)>& edit) {
    const json::Json before = parse_secret_object(_read_before_change());
    json::Json after = before;
    edit(after);
    if (after == before)
        return;
    // One step either way: a write replaces the whole entry, so a failure leaves it as it was.
    if (after.empty())
        _keyring->remove(_service, SECRET_NAME);
    else
        _keyring->write(_service, SECRET_NAME, json::dump(after));
}

void KeyringEntry::remove() {
    if (_read_before_change())
        _keyring->remove(_service, SECRET_NAME);
}

} // namespace lw
