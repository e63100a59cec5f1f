#pragma once

#include <QEvent>
#include <QObject>

namespace lw::test {

/// Counts the events of one type that reach the objects it is installed on as an event filter.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : _type(type) {}
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == _type;
        return false;
    }

private:
    QEvent::Type _type;
};

} // namespace lw::test
