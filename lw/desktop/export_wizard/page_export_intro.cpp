/*
 * Builds a page with one word-wrapped label and no input, so the wizard can move on at once.
 */
#include "lw/desktop/export_wizard/page_export_intro.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lw {

PageExportIntro::PageExportIntro()
    : label(new QLabel(QStringLiteral("This wizard will help you export Larkwell data to file."))),
      layout_v(new QVBoxLayout()) {
    label->setWordWrap(true);
    layout_v->addWidget(label);
    setLayout(layout_v);
}

} // namespace lw
