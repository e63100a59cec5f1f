/*
 * Makes a cell that can be neither selected, edited, dragged nor dropped onto.
 */
#include "lw/qt/item_models/stub_item.h"

#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

namespace lw {

StubItem::StubItem() {
    setData(kinds::STUB, KIND_ROLE);
    setFlags(Qt::NoItemFlags);
}

} // namespace lw
