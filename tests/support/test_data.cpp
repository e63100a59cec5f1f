/*
 * Serves fixed sample values and builds users, settings and a tenant from them. Functions that
 * take an index read their table through one bounds-checked lookup, so a bad index throws before
 * any object is built. The tenant builder sits on top: it makes settings for sample 0, then stores
 * a fresh set of sample users in table order.
 */
#include "tests/support/test_data.h"

#include "lw/core/base/errors.h"
#include "lw/core/settings/mock_settings.h"

namespace lw::test {

const std::array<QString, 5> PREDEFINED_UID{QStringLiteral("a00001"), QStringLiteral("a00002"),
                                            QStringLiteral("a00003"), QStringLiteral("a00004"),
                                            QStringLiteral("a00005")};

const std::array<QString, 3> TEST_USERNAMES{QStringLiteral("alice@sample.example"),
                                            QStringLiteral("bob@sample.example"),
                                            QStringLiteral("carol@sample.example")};

namespace {

// Returns a reference into the table, not a copy, so the table must outlive its use, as the global
// tables here do.
template <class Table> const auto& entry(const Table& table, int n, const char* what) {
    if (n < 0 || std::size_t(n) >= table.size())
        throw LookupError(QStringLiteral("No entry %1 in %2").arg(n).arg(QLatin1String(what)));
    return table[std::size_t(n)];
}

} // namespace

Timestamp predefined_datetime(int n) {
    // The table's qint64 entries keep the product in 64 bits: entry 0 gives 1632408308000000
    // microseconds.
    return Timestamp::from_microseconds(entry(PREDEFINED_TIMESTAMP, n, "PREDEFINED_TIMESTAMP") *
                                        1'000'000);
}

// Entry 0 accepts 1632408308000000 to 1632408308999999; one microsecond more divides to 1632408309
// and no longer matches.
bool check_timestamp(Timestamp t, int n) {
    // integer division cuts toward zero, as the seconds' fraction is cut
    return t.microseconds() / 1'000'000 == entry(PREDEFINED_TIMESTAMP, n, "PREDEFINED_TIMESTAMP");
}

QString predefined_uid(int n) {
    return entry(PREDEFINED_UID, n, "PREDEFINED_UID");
}

void noop_emit(const QString&, Params&, const Value&) {}

Timestamp epyc() {
    return Timestamp::from_utc(2025, 1, 1, 15);
}

std::shared_ptr<User> test_user(int n) {
    return User::create(nullptr, entry(TEST_USERNAMES, n, "TEST_USERNAMES"),
                        QStringLiteral("Test User #") + QString::number(n), predefined_datetime(0),
                        false);
}

std::vector<std::pair<QString, std::shared_ptr<User>>> test_users() {
    std::vector<std::pair<QString, std::shared_ptr<User>>> users;
    for (int n = 0; n < int(TEST_USERNAMES.size()); ++n)
        users.emplace_back(TEST_USERNAMES[std::size_t(n)], test_user(n));
    return users;
}

std::shared_ptr<AbstractSettings> test_settings(int n) {
    return make_emitter<MockSettings>(std::nullopt, entry(TEST_USERNAMES, n, "TEST_USERNAMES"));
}

// The settings carry the name of sample 0, who is also among the stored users.
std::shared_ptr<Tenant> test_data() {
    auto tenant = Tenant::create(test_settings(0));
    for (const auto& [identity, user] : test_users())
        tenant->store(identity, user);
    return tenant;
}

} // namespace lw::test
