#pragma once

// A realistic history, written line by line: the data files of the benchmarks (an average user's
// ten years is about 85,000 lines; a heavy user does more per day over the same years).

#include "lw/core/base/timestamp.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace lw::bench {

class Generator {
public:
    Generator(const LineCodec& codec, QFile& out) : _codec(codec), _out(out) {}

    /// A heavier user does more per day, over the same ten years.
    void set_scale(double scale) { _scale = std::max(1.0, scale); }
    /// Another device's history: its uids begin with `prefix`, and its first day is `first_day`
    /// (at 08:00 UTC) rather than 2015-01-05.
    void set_origin(const QString& prefix, const Timestamp& first_day) {
        _prefix = prefix;
        _first_day = first_day;
        _t = first_day;
    }

    /// Writes about `count` lines: days of planning, pomodoros, interruptions, voids and
    /// completions, a new backlog every week, categories and #tags.
    qint64 run(qint64 count) {
        write(ADMIN_USER, QStringLiteral("CreateUser"), {LOCAL_USER_IDENTITY, "Average User"});
        for (int c = 0; c < 6; ++c)
            write(_me, QStringLiteral("CreateCategory"),
                  {cat(c), QStringLiteral("#root"), QStringLiteral("Category %1").arg(c)});
        int day = 0;
        while (_lines < count) {
            if (day % 7 == 0) {
                _backlog = _prefix + QStringLiteral("backlog-%1").arg(day / 7);
                write(_me, QStringLiteral("CreateBacklog"),
                      {_backlog, QStringLiteral("Week %1 — plans").arg(day / 7)});
                _open.clear();
            }
            plan_the_day();
            work_the_day();
            const Timestamp morning = _first_day + TimeSpan::from_seconds(86400LL * ++day);
            if (_t < morning)
                _t = morning;
        }
        return _lines;
    }

private:
    struct Item {
        QString uid;
        int pomodoros;
        int used = 0;
    };

    QString cat(int c) const { return _prefix + QStringLiteral("category-%1").arg(c); }
    quint32 rnd(quint32 n) { return _random.bounded(n); }
    void tick(qint64 seconds) { _t = _t + TimeSpan::from_seconds(seconds); }

    void write(const QString& user, const QString& name, const QStringList& params) {
        const QByteArray bytes =
            _codec.write(CommandRecord{++_seq, _t, user, name, params}).toUtf8() + '\n';
        _out.write(bytes);
        ++_lines;
        tick(1);
    }

    void plan_the_day() {
        static const QStringList tags{"#work",    "#home",    "#email",  "#review", "#urgent",
                                      "#reading", "#meeting", "#health", "#admin",  "#ideas"};
        const int items = int((3 + int(rnd(3))) * _scale);
        for (int i = 0; i < items; ++i) {
            Item item{_prefix + QStringLiteral("wi-%1-%2").arg(_seq).arg(i), 1 + int(rnd(4))};
            QString name = QStringLiteral("Task %1 about something useful").arg(_seq);
            if (rnd(3) == 0)
                name += u' ' + tags[int(rnd(quint32(tags.size())))];
            write(_me, QStringLiteral("CreateWorkitem"), {item.uid, _backlog, name});
            write(_me, QStringLiteral("AddPomodoro"),
                  {item.uid, QString::number(item.pomodoros), QStringLiteral("normal")});
            if (rnd(4) == 0)
                write(_me, QStringLiteral("UpdateWorkitemCategories"),
                      {item.uid, QString(), cat(int(rnd(6)))});
            _open.append(item);
        }
    }

    void work_the_day() {
        const int pomodoros = int((4 + int(rnd(5))) * _scale);
        for (int p = 0; p < pomodoros && !_open.isEmpty(); ++p) {
            Item& item = _open[int(rnd(quint32(_open.size())))];
            write(_me, QStringLiteral("StartTimer"),
                  {item.uid, QStringLiteral("1500"), QStringLiteral("300")});
            if (rnd(6) == 0) {
                tick(600);
                write(_me, QStringLiteral("AddInterruption"),
                      {item.uid, QStringLiteral("Phone call"), QStringLiteral("60")});
            }
            if (rnd(10) == 0) {
                tick(300);
                write(_me, QStringLiteral("StopTimer"), {});
                continue; // voided: the pomodoro can start again
            }
            // Rings at the end of work and of rest; the next command seals it.
            tick(1900);
            if (++item.used >= item.pomodoros) {
                write(_me, QStringLiteral("CompleteWorkitem"),
                      {item.uid,
                       rnd(12) == 0 ? QStringLiteral("canceled") : QStringLiteral("finished")});
                _open.removeOne(item);
            }
        }
        if (!_open.isEmpty() && rnd(3) == 0)
            write(_me, QStringLiteral("RenameWorkitem"),
                  {_open.first().uid, QStringLiteral("Renamed task %1").arg(_seq)});
        if (_open.size() > 1 && rnd(4) == 0)
            write(_me, QStringLiteral("ReorderWorkitem"), {_open.last().uid, QStringLiteral("0")});
    }

    friend bool operator==(const Item& a, const Item& b) { return a.uid == b.uid; }

    const LineCodec& _codec;
    QFile& _out;
    QRandomGenerator _random{20150105};
    const QString _me = LOCAL_USER_IDENTITY;
    QString _prefix;
    Timestamp _first_day = Timestamp::from_utc(2015, 1, 5, 8);
    Timestamp _t = _first_day;
    qint64 _seq = 0;
    qint64 _lines = 0;
    double _scale = 1.0;
    QString _backlog;
    QList<Item> _open;
};

/// Writes a history of about `lines` lines to `path` through `cryptograph`; false when the file
/// cannot be written. `scale` is the user's pace against an average user's ten years at 85,000
/// lines: by default the lines span those ten years (more lines make a heavier user).
inline bool write_history(const QString& path, qint64 lines,
                          const std::shared_ptr<AbstractCryptograph>& cryptograph,
                          std::optional<double> scale = std::nullopt) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    const LineCodec codec(cryptograph);
    Generator generator(codec, out);
    generator.set_scale(scale.value_or(double(lines) / 85'000.0));
    generator.run(lines);
    return true;
}

} // namespace lw::bench
