#pragma once

// Work items for the delegate tests, made by commands on an in-memory source at fixed times,
// and cells of a small item model that carry them the way the work-item list does.

#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include "tests/support/bundled_font.h"

#include <QAbstractItemDelegate>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace lw::test {

/// 2024-03-01 09:00:00 UTC plus `seconds`.
inline Timestamp delegate_time(double seconds = 0) {
    return Timestamp::from_utc(2024, 3, 1, 9) + TimeSpan::from_seconds_f(seconds);
}

class DelegateFixture {
public:
    DelegateFixture()
        : clock(delegate_time(-3600)), use_clock(clock),
          settings(
              make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"))),
          source(make_emitter<EphemeralEventSource>(
              settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings))) {
        // The cells' text is counted in pixels: drawn in the program's font on every machine.
        use_bundled_font();
        source->start();
        run<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Backlog")}, -3000);
    }

    /// Runs a command at `at` seconds after 09:00.
    template <class T> void run(const QStringList& params, double at) {
        clock.set(delegate_time(at));
        source->execute<T>(params, true, delegate_time(at));
    }
    /// The end of a phase of the running pomodoro, as the timer rings it.
    void ring(double at) {
        clock.set(delegate_time(at));
        source->execute<TimerRingInternalStrategy>({}, false, delegate_time(at));
    }

    /// A work item of the backlog, made at `at` with `pomodoros` planned normal pomodoros.
    std::shared_ptr<Workitem> workitem(const QString& uid, const QString& name, int pomodoros = 0,
                                       double at = -2000) {
        run<CreateWorkitemStrategy>({uid, QStringLiteral("b1"), name}, at);
        if (pomodoros > 0)
            run<AddPomodoroStrategy>({uid, QString::number(pomodoros)}, at);
        return (*backlog())[uid];
    }
    std::shared_ptr<Backlog> backlog() const {
        return (*source->get_data()->get_current_user())[QStringLiteral("b1")];
    }

    /// A cell of `kind` carrying `workitem`, in this fixture's model.
    QModelIndex cell(const QString& kind, const std::shared_ptr<Workitem>& workitem,
                     const QString& display = QString(), QSize size_hint = QSize()) {
        auto* item = new QStandardItem(display);
        item->setData(kind, KIND_ROLE);
        item->setData(object_variant(workitem), OBJECT_ROLE);
        if (size_hint.isValid())
            item->setData(size_hint, Qt::SizeHintRole);
        model.appendRow(item);
        return item->index();
    }

    FakeClock clock;
    ClockOverride use_clock;
    std::shared_ptr<MockSettings> settings;
    SourcePtr source;
    QStandardItemModel model;
};

/// The option of a cell at `rect` in the application font, selected or not.
inline QStyleOptionViewItem cell_option(const QRect& rect, bool selected = false) {
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.font = QFont();
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

/// A white canvas for one paint call.
inline QImage blank_canvas(QSize size = QSize(300, 100)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

/// What `delegate` paints for the cell, on a blank canvas, with a painter whose pen is `pen`;
/// a failure of the current test when the delegate leaves the painter changed.
inline QImage render(const QAbstractItemDelegate& delegate, const QStyleOptionViewItem& option,
                     const QModelIndex& index, QSize size = QSize(300, 100),
                     const QPen& pen = QPen(Qt::black)) {
    QImage image = blank_canvas(size);
    QPainter painter(&image);
    painter.setPen(pen);
    delegate.paint(&painter, option, index);
    QTest::qVerify(
        painter.pen() == pen && painter.transform().isIdentity() && painter.brush() == QBrush(),
        "painter restored", "the delegate leaves the painter as it found it", __FILE__, __LINE__);
    painter.end();
    return image;
}

/// The number of pixels of `colour` inside `area`.
inline int count_pixels(const QImage& image, QColor colour, QRect area = QRect()) {
    if (area.isNull())
        area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

/// The number of pixels that are not white.
inline int count_painted(const QImage& image) {
    return image.width() * image.height() - count_pixels(image, Qt::white);
}

} // namespace lw::test
