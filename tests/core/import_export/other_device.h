#pragma once

// What the tests of an import into data whose pomodoro runs share: another device's export with
// a finished and a running pomodoro, and the commands of a data file without their numbers.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/simple_serializer.h"

#include "tests/core/sources/source_fixture.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace lw::test {

/// Another device's export, its times `day_at` seconds: a pomodoro finished there 1.5 hours
/// before `now` (with an interruption) and one started there 5 minutes before.
inline QByteArray other_device_file(double now) {
    const auto line = [](qint64 seq, double at, const QString& name, const QStringList& params) {
        return LineCodec::format_plain(
            CommandRecord{seq, day_at(at), LOCAL_USER_IDENTITY, name, params});
    };
    const QStringList lines{
        LineCodec::format_plain(CommandRecord{
            1, day_at(-86400), ADMIN_USER, "CreateUser", {LOCAL_USER_IDENTITY, "Other"}}),
        line(2, 100, "CreateBacklog", {"b2", "Elsewhere"}),
        line(3, 110, "CreateWorkitem", {"w2", "b2", "Review"}),
        line(4, 120, "AddPomodoro", {"w2", "2"}),
        line(5, now - 5400, "StartTimer", {"w2", "1500.0", "300.0"}),
        line(6, now - 5000, "AddInterruption", {"w2", "Phone", "60.0"}),
        line(7, now - 4800, "StopTimer", {}),
        line(8, now - 300, "StartTimer", {"w2", "1500.0", "300.0"}),
    };
    return lines.join(u'\n').toUtf8() + '\n';
}

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

/// The commands of a data file without their numbers (the clean-up may renumber them).
inline QStringList commands_of(const QByteArray& bytes) {
    QStringList out;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line.mid(line.indexOf(',')));
    return out;
}

} // namespace lw::test
