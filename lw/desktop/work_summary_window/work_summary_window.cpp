#include "lw/desktop/work_summary_window/work_summary_window.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/files.h"
#include "lw/core/base/log.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/desktop/forms/form_loader.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/adapters/close_action.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/url_opener.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log("lw.desktop.work_summary_window");
    return log;
}

template <class T> T* widget(QDialog* dialog, const QString& name) {
    T* found = dialog->findChild<T*>(name);
    if (!found)
        throw LookupError(QStringLiteral("The work summary form has no %1").arg(name));
    return found;
}

DayMap read_loaded(const AbstractEventSource& source) {
    const SourceState state = source.get_state();
    if (state == SourceState::NotStarted || state == SourceState::Loading)
        throw SourceLoadingError(
            QStringLiteral("The data is still loading. Please try again in a moment."));
    return extract_day_map(source);
}

/// Renders the Markdown table `markdown`, whose rows after the head are `rows`, into `document`.
/// Qt's reader makes a table one row at a time and goes over every cell made so far at each, so
/// a year of rows took it many seconds: it reads the head and the first row only, and the other
/// rows are added to its table at once and filled with the cells' texts in its first row's
/// formats.
void render_table(QTextDocument& document, const QString& markdown,
                  const QList<QStringList>& rows) {
    document.setMarkdown(rows.size() <= 1 ? markdown : markdown.section(u'\n', 0, 2) + u'\n');
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    if (!table || rows.size() <= 1)
        return;
    const int columns = table->columns();
    QList<QTextCharFormat> char_formats;
    QList<QTextBlockFormat> block_formats;
    for (int column = 0; column < columns; ++column) {
        const QTextCursor first = table->cellAt(1, column).firstCursorPosition();
        char_formats << first.charFormat();
        block_formats << first.blockFormat();
    }
    table->appendRows(int(rows.size()) - 1);
    for (int row = 1; row < rows.size(); ++row)
        for (int column = 0; column < columns && column < rows[row].size(); ++column) {
            QTextCursor cell = table->cellAt(row + 1, column).firstCursorPosition();
            cell.setBlockFormat(block_formats[column]);
            cell.insertText(rows[row][column], char_formats[column]);
        }
}

} // namespace

WorkSummaryWindow::WorkSummaryWindow(QWidget* parent, SourcePtr source)
    : QObject(parent), _source(std::move(source)), _data(read_loaded(*_source)) {
    _summary_window = load_form<QDialog>(QStringLiteral(":/summary.ui"), parent,
                                         QStringLiteral("the work summary window"));
    // The dialog holds the source through this object: both go when it closes.
    _summary_window->setAttribute(Qt::WA_DeleteOnClose);
    connect(_summary_window, &QObject::destroyed, this, &QObject::deleteLater);
    connect(_summary_window, &QDialog::finished, _summary_window, &QWidget::close);

    _buttons = widget<QDialogButtonBox>(_summary_window, QStringLiteral("buttons"));
    auto* copy = new QPushButton(QStringLiteral("Copy summary to clipboard and close"));
    copy->setDefault(true);
    _buttons->addButton(copy, QDialogButtonBox::ActionRole);
    connect(_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        run_guarded([&] { _on_action(_buttons->buttonRole(button)); });
    });

    _results = widget<QTextEdit>(_summary_window, QStringLiteral("work_summary_results"));
    const auto changed = [this] {
        run_guarded([this] {
            _display_formatted();
            _save_settings();
        });
    };
    _view_durations = widget<QCheckBox>(_summary_window, QStringLiteral("view_time_spent"));
    connect(_view_durations, &QCheckBox::stateChanged, this, changed);
    _view_backlogs = widget<QCheckBox>(_summary_window, QStringLiteral("view_backlogs"));
    connect(_view_backlogs, &QCheckBox::stateChanged, this, changed);
    // The names are added before the connection, so the first current entry triggers nothing.
    _format = widget<QComboBox>(_summary_window, QStringLiteral("format"));
    _format->addItems(summary_format_names());
    connect(_format, &QComboBox::currentIndexChanged, this, changed);
    _period = widget<QComboBox>(_summary_window, QStringLiteral("period"));
    _period->addItems(summary_period_names());
    connect(_period, &QComboBox::currentIndexChanged, this, changed);

    _load_settings();

    add_close_action(_summary_window);

    _display_formatted();
}

WorkSummaryWindow::~WorkSummaryWindow() {
    // A dialog without a parent would outlive a window deleted before it was closed.
    if (_summary_window) {
        disconnect(_summary_window, nullptr, this, nullptr);
        delete _summary_window;
    }
}

void WorkSummaryWindow::show() {
    _summary_window->show();
}

void WorkSummaryWindow::_load_settings() {
    const QString text = _source->get_settings()->get(S::APPLICATION_WORK_SUMMARY_SETTINGS);
    QString problem;
    const SummaryOptions options = parse_summary_options(text, &problem);
    // A damaged value must not keep the window from opening; the next change rewrites it.
    if (!problem.isEmpty())
        logger().warning(QStringLiteral("The work summary options could not be read, the "
                                        "defaults are used instead: ") +
                         problem);
    const auto quietly = [](QWidget* control, const auto& set) {
        control->blockSignals(true);
        set();
        control->blockSignals(false);
    };
    quietly(_format, [&] { _format->setCurrentIndex(options.format); });
    quietly(_period, [&] { _period->setCurrentIndex(options.period); });
    quietly(_view_durations, [&] { _view_durations->setChecked(options.durations); });
    quietly(_view_backlogs, [&] { _view_backlogs->setChecked(options.backlogs); });
}

void WorkSummaryWindow::_save_settings() {
    SummaryOptions options;
    options.format = _format->currentIndex();
    options.period = _period->currentIndex();
    options.durations = _view_durations->isChecked();
    options.backlogs = _view_backlogs->isChecked();
    _source->get_settings()->set(
        {{S::APPLICATION_WORK_SUMMARY_SETTINGS, summary_options_text(options)}});
}

void WorkSummaryWindow::_display_formatted() {
    const bool rendered = is_rendered_format(_format->currentText());
    const QString text = _format_data(_view_durations->isChecked(), _view_backlogs->isChecked(),
                                      rendered ? SummaryUse::Rendered : SummaryUse::Text);
    // A shown text area lays its document out again at every change, and Markdown changes it
    // once per table cell: a year of rows kept the window busy for minutes. So a shown text area
    // is handed a document built apart, whole, and lays it out once; a hidden one (while the
    // window is built) is filled in place, and laid out when it is shown.
    const bool in_place = !_results->isVisible();
    QTextDocument* document = in_place ? _results->document() : new QTextDocument(_results);
    if (!in_place) {
        // Laid out as the shown one: the same font, wrapping and width.
        const QTextDocument& shown = *_results->document();
        document->setDefaultFont(shown.defaultFont());
        document->setDefaultTextOption(shown.defaultTextOption());
        document->setPageSize(shown.pageSize());
    }
    // What is written here is the summary shown, not an edit that the user could undo.
    document->setUndoRedoEnabled(false);
    if (!rendered)
        document->setPlainText(text);
    else if (summary_format_of(_format->currentText()) == SummaryFormat::MarkdownTable)
        render_table(*document, text,
                     summary_table_rows(_data, _period->currentText(), _view_durations->isChecked(),
                                        _view_backlogs->isChecked(), Clock::current().today()));
    else
        document->setMarkdown(text);
    document->setUndoRedoEnabled(true);
    if (!in_place) {
        QTextDocument* shown = _results->document();
        const bool built_here = shown->parent() == _results;
        _results->setDocument(document); // deletes the text area's own first document
        if (built_here)
            delete shown;
    }
    // A summary is read from its top, where the newest days are. Filled in place, the text
    // area's cursor went along to the end of the text, and the text area shows its cursor when
    // it is shown; a new document keeps the place that the one before was scrolled to, less
    // the margin above the first line.
    _results->moveCursor(QTextCursor::Start);
    _results->verticalScrollBar()->setValue(0);
}

QString WorkSummaryWindow::_format_data(bool include_durations, bool include_backlogs,
                                        SummaryUse use) const {
    return format_summary(_data, _period->currentText(), _format->currentText(), include_durations,
                          include_backlogs, Clock::current().today(), use);
}

QString WorkSummaryWindow::_get_file_extension() const {
    return summary_file_extension(_format->currentText());
}

QString WorkSummaryWindow::_save_target(const QString& filename) const {
    const QFileInfo picked(filename);
    if (picked.isDir())
        return QDir(filename).filePath(QStringLiteral("work-summary.") + _get_file_extension());
    if (!picked.suffix().isEmpty())
        return filename;
    // A name given without an extension gets the format's.
    return filename + (filename.endsWith(u'.') ? QString() : QStringLiteral(".")) +
           _get_file_extension();
}

void WorkSummaryWindow::_export_to_file(const QString& filename) {
    const QString target = _save_target(filename);
    // Replacing the data file would lose the data, and the running program would go on
    // appending to the summary; replacing the log leaves the program logging to a deleted
    // file. Checked now: Settings may have changed either since the window opened.
    if (const auto file = program_file_at(*_source, target)) {
        Prompts::warning(_summary_window, _summary_window->windowTitle(),
                         QStringLiteral("Cannot save the work summary to %1: it is the %2. "
                                        "Choose another file.")
                             .arg(QDir::toNativeSeparators(target), *file));
        return;
    }
    if (!Prompts::may_replace(_summary_window, _summary_window->windowTitle(), target))
        return;
    // Formatted before the target is touched: a failure here leaves it as it was.
    const QByteArray bytes =
        _format_data(_view_durations->isChecked(), _view_backlogs->isChecked()).toUtf8();

    // Written to a temporary file beside the target, which replaces the target only once
    // everything is written; a folder that refuses the temporary file gets a direct write.
    QSaveFile file(target);
    file.setDirectWriteFallback(true);
    const auto fail = [&target, &file]() {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw IoError(QStringLiteral("The work summary could not be saved to %1: %2")
                          .arg(QDir::toNativeSeparators(target), reason));
    };
    // Unbuffered: a short write shows in the count written, where a buffered one would only
    // show when the buffer is flushed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
    // The summary tells what was worked on: readable by its owner only, as the data file is.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail();
    if (!write_all(file, bytes))
        fail();
    if (!file.commit())
        throw IoError(QStringLiteral("The work summary could not be saved to %1: %2")
                          .arg(QDir::toNativeSeparators(target), file.errorString()));

    const PromptButton answer =
        Prompts::information(_summary_window, QStringLiteral("Success"),
                             QStringLiteral("Summary is saved to ") + target +
                                 QStringLiteral(".\nWould you like to open the resulting file?"),
                             PromptButton::Yes | PromptButton::Close);
    if (answer == PromptButton::Yes)
        UrlOpener::open(QUrl::fromEncoded(
            file_url_text(QFileInfo(target).absoluteFilePath()).toLatin1(), QUrl::StrictMode));
}

void WorkSummaryWindow::_on_action(QDialogButtonBox::ButtonRole role) {
    switch (role) {
    case QDialogButtonBox::AcceptRole:
        SettingsDialog::do_browse_simple(
            QStringLiteral("work-summary.") + _get_file_extension(), [this](const QString& path) {
                try {
                    _export_to_file(path);
                } catch (const IoError& error) {
                    Prompts::warning(_summary_window, _summary_window->windowTitle(),
                                     error.message() +
                                         QStringLiteral(".\n\nChoose another file, in a folder "
                                                        "where you may write, and save again."));
                }
            });
        break;
    case QDialogButtonBox::ActionRole:
        QGuiApplication::clipboard()->setText(
            _format_data(_view_durations->isChecked(), _view_backlogs->isChecked()));
        _summary_window->close();
        break;
    case QDialogButtonBox::RejectRole:
        _summary_window->close();
        break;
    default:
        break;
    }
}

} // namespace lw
