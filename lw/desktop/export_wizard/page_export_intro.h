#pragma once

#include <QWizardPage>

class QLabel;
class QVBoxLayout;

namespace lw {

/// The export wizard's first page: what the wizard does.
class PageExportIntro : public QWizardPage {
    Q_OBJECT
public:
    PageExportIntro();

    QLabel* label;
    QVBoxLayout* layout_v;
};

} // namespace lw
