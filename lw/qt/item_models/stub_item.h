#pragma once

#include <QStandardItem>

namespace lw {

/// An empty filler cell (kind "stub", no flags, no text, no object): the work-item list fills
/// the other columns of its category header rows with it.
class StubItem : public QStandardItem {
public:
    StubItem();
};

} // namespace lw
