/*
 * Listens to a model from construction on and writes one line per signal into a single log, which
 * keeps the order across different signals. A test builds the spy, changes the model, then drains
 * the log with `take()` or `take_structure()`; both empty it, so each result covers only what
 * happened since the previous call. Parent indexes are left out, so equal row changes under
 * different parents read the same.
 */
#pragma once

// Records the structural signals of an item model in order, as short texts ("rowsInserted 0 2",
// "dataChanged 1,0 1,2"), so that a test can check what a change emitted and in which order.

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace lw::test {

class ModelSpy {
public:
    explicit ModelSpy(QAbstractItemModel* model) {
        auto rows = [this](const char* name) {
            // The returned handler keeps only the pointer to `name`, which is why callers pass
            // string literals. Both rows are inclusive: three rows inserted at the top give
            // "rowsInserted 0 2".
            return [this, name](const QModelIndex&, int first, int last) {
                _log << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(first).arg(last);
            };
        };
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &_context,
                         rows("rowsAboutToBeInserted"));
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &_context, rows("rowsInserted"));
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &_context,
                         rows("rowsAboutToBeRemoved"));
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &_context, rows("rowsRemoved"));
        QObject::connect(model, &QAbstractItemModel::columnsInserted, &_context,
                         rows("columnsInserted"));
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, &_context,
                         rows("columnsRemoved"));
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &_context,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&,
                                int to) {
                             // The last number is the destination as Qt counts it before the move:
                             // row 0 moved below row 2 of the same parent gives "rowsMoved 0 0 3".
                             _log << QStringLiteral("rowsMoved %1 %2 %3").arg(first).arg(last).arg(to);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &_context,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             // Only a pair of invalid indexes gets this text; a single invalid one
                             // is written as "-1,-1".
                             if (!a.isValid() && !b.isValid()) {
                                 _log << QStringLiteral("dataChanged invalid");
                                 return;
                             }
                             _log << QStringLiteral("dataChanged %1,%2 %3,%4")
                                         .arg(a.row())
                                         .arg(a.column())
                                         .arg(b.row())
                                         .arg(b.column());
                         });
        QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, &_context,
                         [this] { _log << QStringLiteral("layoutAboutToBeChanged"); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &_context,
                         [this] { _log << QStringLiteral("layoutChanged"); });
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &_context,
                         [this] { _log << QStringLiteral("modelAboutToBeReset"); });
        QObject::connect(model, &QAbstractItemModel::modelReset, &_context,
                         [this] { _log << QStringLiteral("modelReset"); });
    }

    /// The signals recorded since the last call, and forgets them.
    QStringList take() {
        QStringList out = _log;
        _log.clear();
        return out;
    }
    /// The same without the "dataChanged ..." lines.
    QStringList take_structure() {
        QStringList out;
        // This empties the whole log, so the "dataChanged" lines skipped here cannot be fetched
        // afterwards.
        for (const QString& line : take())
            if (!line.startsWith(QLatin1String("dataChanged")))
                out << line;
        return out;
    }

private:
    // The context of every connection: its destruction disconnects the handlers, which hold
    // `this`, so the model may outlive the spy.
    QObject _context;
    QStringList _log;
};

} // namespace lw::test
