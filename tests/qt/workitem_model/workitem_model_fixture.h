#pragma once

// A work-item model over an in-memory source with one backlog "b", built through commands: the
// model, its tester and a spy of its signals, and helpers that make work items and categories
// and read the rows back as short texts.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/workitem_model/workitem_model.h"

#include "tests/qt/item_models/model_fixture.h"

#include <QSignalSpy>

namespace lw::test {

class WorkitemModelFixture {
public:
    explicit WorkitemModelFixture(QueuedInvoker* queue = nullptr)
        : f(queue), model(nullptr, f.holder),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest), spy(&model),
          loaded(&model, &WorkitemModel::data_loaded) {}

    /// Opens a source with the backlog "b" (not loaded into the model).
    void open() {
        f.open();
        backlog = f.backlog(QStringLiteral("b"));
    }
    /// Loads the backlog "b" and forgets the signals so far.
    void show_backlog() {
        model.load(backlog);
        spy.take();
        loaded.clear();
    }

    std::shared_ptr<Workitem> workitem(const QString& uid, const QString& name = QString(),
                                       const QString& backlog_uid = QStringLiteral("b")) {
        return f.workitem(backlog_uid, uid, name);
    }
    /// Replaces the work item's categories through the command (uids joined by ";").
    void categorize(const QString& uid, const QString& remove, const QString& add,
                    const Value& carry = Value()) {
        f.run<UpdateWorkitemCategoriesStrategy>({uid, remove, add}, carry);
    }
    void complete(const QString& uid) {
        f.run<CompleteWorkitemStrategy>({uid, QStringLiteral("finished")});
    }
    void select_category(const QString& uid) {
        f.settings->set({{S::APPLICATION_SELECTED_CATEGORY, uid}});
    }

    /// The rows: a work item's uid, "[uid]" for a header, "~" for a ghost row, and "*" after
    /// a placeholder row's uid.
    QStringList rows() const { return rows_of(model); }
    static QStringList rows_of(const QStandardItemModel& model) {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QStandardItem* cell = model.item(row, 0);
            const QString kind = cell->data(KIND_ROLE).toString();
            const ItemPtr obj = cell->data(OBJECT_ROLE).value<ItemPtr>();
            if (kind == kinds::CATEGORY)
                out << u'[' + cell->data(AUX_ROLE).toString() + u']';
            else if (!obj && kind.isEmpty())
                out << QStringLiteral("~");
            else
                out << obj->get_uid() + (kind == kinds::DROP ? QStringLiteral("*") : QString());
        }
        return out;
    }
    /// The uids of the backlog's work items in their stored order.
    QStringList stored() const { return backlog->keys(); }

    ModelFixture f;
    WorkitemModel model;
    QAbstractItemModelTester tester;
    ModelSpy spy;
    QSignalSpy loaded;
    std::shared_ptr<Backlog> backlog;
};

} // namespace lw::test
