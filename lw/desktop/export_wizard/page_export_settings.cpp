/*
 * Collects the destination and two options and decides whether the export may start. Signals from
 * the fields copy each edit into the wizard, and validatePage and the progress page work from that
 * copy, not from the widgets. Pressing Start runs the checks in order: the export itself, the
 * question about replacing a file, then a trial write. The wizard moves on when validatePage
 * returns true.
 */
#include "lw/desktop/export_wizard/page_export_settings.h"

#include "lw/core/base/errors.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/sandbox.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lw {

PageExportSettings::PageExportSettings(const std::shared_ptr<AbstractSettings>& settings)
    : label(new QLabel(QStringLiteral("Select destination file"))), layout_v(new QVBoxLayout()),
      layout_h(new QHBoxLayout()), export_location(new QLineEdit()),
      export_location_browse(new QPushButton(QStringLiteral("Browse..."))),
      export_compress(new QCheckBox(QStringLiteral("Compress data (delete detailed history)"))),
      export_encrypt(new QCheckBox(QStringLiteral("Export in plain text (decrypted)"))) {
    label->setWordWrap(true);
    layout_v->addWidget(label);

    // The wizard asks isComplete() again on this signal; without it Start would not follow the
    // typing.
    connect(export_location, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(export_location, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ExportWizard* wizard = _wizard())
            wizard->set_filename(text);
    });
    export_location->setPlaceholderText(QStringLiteral("Export filename"));
    // Inside a packaging sandbox only the file picker's portal can grant the destination.
    if (get_sandbox_type())
        export_location->setEnabled(false);
    layout_h->addWidget(export_location);
    // A disabled line edit still sends textChanged when code sets its text, so a name put there
    // after browsing reaches the wizard as a typed one does.
    connect(export_location_browse, &QPushButton::clicked, this,
            [this] { run_guarded([this] { SettingsDialog::do_browse(export_location); }); });
    layout_h->addWidget(export_location_browse);
    layout_v->addLayout(layout_h);

    connect(export_compress, &QCheckBox::stateChanged, this, [this](int state) {
        if (ExportWizard* wizard = _wizard())
            wizard->set_compressed(state == Qt::Checked);
    });
    layout_v->addWidget(export_compress);

    // Without end-to-end encryption every export is plain text anyway. The state is set before
    // the connection: the wizard's own default already matches it.
    if (!settings->is_e2e_encryption_enabled()) {
        export_encrypt->setChecked(true);
        export_encrypt->setEnabled(false);
    }
    connect(export_encrypt, &QCheckBox::stateChanged, this, [this](int state) {
        // The box asks for plain text and the option for encryption, so the sense is turned:
        // checked gives false.
        if (ExportWizard* wizard = _wizard())
            wizard->set_encrypted(state != Qt::Checked);
    });
    layout_v->addWidget(export_encrypt);

    setLayout(layout_v);
    // The Back button cannot return to a commit page, which suits an export that has started; the
    // progress page steps back by code when the file was at fault. Such a page shows the commit
    // button in place of Next, hence the label below.
    setCommitPage(true);
    setButtonText(QWizard::CommitButton, QStringLiteral("Start"));
}

ExportWizard* PageExportSettings::_wizard() const {
    // Null until the page is added to an ExportWizard, which happens after its constructor, so the
    // handlers look it up at each signal.
    return qobject_cast<ExportWizard*>(wizard());
}

bool PageExportSettings::isComplete() const {
    // Trimming serves this test alone: two spaces keep Start disabled, while a name with a leading
    // space passes and keeps that space.
    return !export_location->text().trimmed().isEmpty();
}

bool PageExportSettings::validatePage() {
    ExportWizard* wizard = _wizard();
    if (!wizard)
        return true;
    const QString filename = wizard->option_filename.value_or(QString());
    try {
        // Comes first because it throws on a refused export: the user is not asked about replacing
        // a file for an export that cannot run.
        check_export(*wizard->source(), filename, wizard->option_compressed);
        if (!Prompts::may_replace(wizard, wizard->windowTitle(), filename))
            return false;
        // Whether the file can be written, tried the way the export writes it (a temporary
        // file beside it), so that a wrong folder is said while the name can still be changed.
        ExportFile(filename).discard();
        return true;
    } catch (const IoError&) {
        report_export_failure(wizard, std::current_exception());
    } catch (const Error& error) {
        Prompts::warning(wizard, wizard->windowTitle(), error.message());
    } catch (...) {
        report_exception(std::current_exception());
    }
    return false;
}

} // namespace lw
