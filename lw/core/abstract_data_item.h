#pragma once

#include <QString>

#include <memory>

namespace lw {

/// Base of every node of the data tree. Nodes are owned by shared pointers from their parent
/// container; links upward and across are weak.
class AbstractDataItem : public std::enable_shared_from_this<AbstractDataItem> {
public:
    virtual ~AbstractDataItem() = default;
    /// The node's text form, as payload renderings and logs show it.
    virtual QString to_text() const = 0;
};

} // namespace lw
