// Outside text (names that hold markup, entities and ampersands) in every kind of place that
// could read it as markup: a label, a tooltip, a message box of the prompt seam, a mnemonic
// text, and the focus bar and the tray that show the running work item. Each shows the name as
// it stands, and none of them opens a file that an <img> in a name points to (a regular file
// watched with inotify: a regression fails here, it cannot hang on a pipe).

#include "lw/core/base/text.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/qt/item_models/model_support.h"
#include "lw/qt/list_views/elided_label.h"
#include "lw/qt/render/minimal_timer_renderer.h"
#include "lw/qt/tray/tray_icon.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include "tests/qt/focus/focus_fixture.h"
#include "tests/support/hostile_names.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <sys/inotify.h>
#include <unistd.h>

using namespace lw;
using namespace lw::test;

namespace {

/// What a QLabel (a tooltip and a message box are labels) shows of `text` in `format`, as plain
/// text: AutoText is rich text when Qt's guess says so. An image shows as U+FFFC.
QString shown(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    if (format == Qt::MarkdownText)
        document.setMarkdown(text);
    else
        document.setHtml(text);
    return document.toPlainText();
}

/// Counts the opens of one file (inotify), so that a test sees whether Qt read it.
class OpenProbe {
public:
    explicit OpenProbe(const QString& path) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (_fd < 0 || inotify_add_watch(_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0)
            throw std::runtime_error("inotify is not available");
    }
    ~OpenProbe() { ::close(_fd); }
    OpenProbe(const OpenProbe&) = delete;
    OpenProbe& operator=(const OpenProbe&) = delete;

    /// The opens since the last call.
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_OPEN)
                    ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int _fd;
};

/// Shows `tooltip` as a widget's tooltip shows, lays it out and paints it; the text it holds,
/// and its width in `width` when given.
QString show_tooltip(const QString& tooltip, int* width = nullptr) {
    QToolTip::showText(QPoint(20, 20), tooltip);
    QString held;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && label->inherits("QTipLabel") && label->isVisible()) {
            label->grab();
            held = label->text();
            if (width)
                *width = label->width();
        }
    }
    QToolTip::hideText();
    return held;
}

/// The box the prompt seam shows for `ask`, laid out and painted, closed with its first button:
/// its text format and text. Anything else that waits for an answer is closed after 5 s, so
/// that the test fails rather than waits.
std::pair<Qt::TextFormat, QString> box_of(const std::function<void()>& ask) {
    std::pair<Qt::TextFormat, QString> seen{Qt::AutoText, QString()};
    QTimer poll;
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->grab();
            seen = {box->textFormat(), box->text()};
            box->buttons().constFirst()->click();
        } else if (++rounds > 500) {
            // Something else waits for an answer: close it, and the comparisons fail.
            poll.stop();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    poll.start(10);
    ask();
    return seen;
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _probe_path;
    std::unique_ptr<OpenProbe> _probe;

    /// Every hostile name, and one with an image of a file that exists (the probe).
    void names() {
        QTest::addColumn<QString>("name");
        for (const HostileName& hostile : hostile_names())
            QTest::newRow(hostile.tag) << hostile.name;
        QTest::newRow("image of a file")
            << QStringLiteral("Plan <img src=\"%1\"> trip").arg(_probe_path);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _probe_path = _dir.filePath(QStringLiteral("probe.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(_probe_path));
        _probe = std::make_unique<OpenProbe>(_probe_path);
        // The probe sees Qt's read: a label that reads its text as markup opens the file, even
        // with a resource provider that refuses it (asked only after the file was read).
        QLabel reading;
        reading.setResourceProvider([](const QUrl&) { return QVariant(QImage()); });
        reading.setText(QStringLiteral("<img src=\"%1\">").arg(_probe_path));
        reading.grab();
        QVERIFY(_probe->opens() > 0);
    }

    void cleanup() { QCOMPARE(_probe->opens(), 0); }

    void label_data() { names(); }
    void label() {
        QFETCH(QString, name);
        ElidedLabel breadcrumbs;
        breadcrumbs.resize(2000, 40);
        breadcrumbs.setText(name);
        breadcrumbs.grab();
        QCOMPARE(breadcrumbs.textFormat(), Qt::PlainText);
        QCOMPARE(shown(breadcrumbs.text(), breadcrumbs.textFormat()), name);
        QCOMPARE(show_tooltip(breadcrumbs.toolTip()), breadcrumbs.toolTip());
        QCOMPARE(shown(breadcrumbs.toolTip(), Qt::AutoText), name);
    }

    void tooltip_data() { names(); }
    void tooltip() {
        QFETCH(QString, name);
        const QString multi_line = name + QStringLiteral("\n  and ") + name;
        for (const QString& text : {name, multi_line}) {
            QStandardItem cell;
            set_text_and_tooltip(cell, text);
            QCOMPARE(cell.data(Qt::DisplayRole).toString(), text);
            const QString tooltip = cell.data(Qt::ToolTipRole).toString();
            QVERIFY(Qt::mightBeRichText(tooltip));
            QCOMPARE(shown(tooltip, Qt::AutoText), text);
            QCOMPARE(show_tooltip(tooltip), tooltip);
        }
    }

    /// A name cell's tooltip holds the whole of a long name and keeps within the screen.
    void a_long_name_keeps_within_the_screen_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << QStringList(60, QStringLiteral("Plan <b>")).join(u' ');
        QTest::newRow("one word") << QString(300, u'x');
    }
    void a_long_name_keeps_within_the_screen() {
        QFETCH(QString, name);
        QStandardItem cell;
        set_text_and_tooltip(cell, name);
        const QString tooltip = cell.data(Qt::ToolTipRole).toString();
        int width = 0;
        QCOMPARE(show_tooltip(tooltip, &width), tooltip);
        QVERIFY2(width <= QGuiApplication::primaryScreen()->geometry().width(),
                 qPrintable(QString::number(width)));
        const auto letters = [](QString text) { return text.remove(u' ').remove(u'\n'); };
        QCOMPARE(letters(shown(tooltip, Qt::AutoText)), letters(name));
    }

    void no_text_no_tooltip() { QCOMPARE(text::as_rich_text(QString()), QString()); }

    void message_box_data() { names(); }
    void message_box() {
        QFETCH(QString, name);
        Prompts::clear();
        Prompts::set_unanswered_handler({});
        const auto [format, text] =
            box_of([&] { Prompts::warning(nullptr, QStringLiteral("Confirmation"), name); });
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown(text, format), name);

        Prompts::Extras extras;
        extras.check_box_text = QStringLiteral("Do not ask again");
        const auto [extras_format, extras_text] = box_of([&] {
            Prompts::message_box(PromptIcon::Question, nullptr, name, name, PromptButton::Ok,
                                 PromptButton::Ok, extras);
        });
        QCOMPARE(extras_format, Qt::PlainText);
        QCOMPARE(shown(extras_text, extras_format), name);
    }

    void a_markdown_box_stays_markdown() {
        Prompts::clear();
        Prompts::set_unanswered_handler({});
        Prompts::Extras extras;
        extras.markdown = true;
        const auto [format, text] = box_of([&] {
            Prompts::message_box(PromptIcon::Information, nullptr, QStringLiteral("Update"),
                                 QStringLiteral("**new**"), PromptButton::Ok, PromptButton::Ok,
                                 extras);
        });
        QCOMPARE(format, Qt::MarkdownText);
        QCOMPARE(shown(text, format), QStringLiteral("new"));
    }

    void mnemonic_data() { names(); }
    void mnemonic() {
        QFETCH(QString, name);
        const QString entry = new_item_category_text(0, name);
        QCOMPARE(text::strip_mnemonic(entry), QStringLiteral("1 ") + name);
        QCOMPARE(QKeySequence::mnemonic(entry), QKeySequence(Qt::ALT | Qt::Key_1));
    }

    void focus_bar_data() { names(); }
    void focus_bar() {
        QFETCH(QString, name);
        FocusBench f;
        f.b.source->execute<RenameWorkitemStrategy>({"w1", name});
        FocusWidget* pane = f.make_pane(QStringLiteral("classic"));
        pane->resize(1200, pane->height());
        f.start(QStringLiteral("w1"));
        f.b.queue.run_all();
        pane->grab();
        auto* subtext = pane->findChild<QLabel*>(QStringLiteral("headerSubtext"));
        QVERIFY(subtext);
        QCOMPARE(subtext->textFormat(), Qt::PlainText);
        // Names are shortened there (to 60 and 30 characters), not changed.
        const std::shared_ptr<Workitem> item = f.b.pomodoro(QStringLiteral("w1"))->get_parent();
        QCOMPARE(subtext->text(), item->get_display_name());
        QAction* next = f.action(action_ids::focus::NEXT_POMODORO);
        QCOMPARE(text::strip_mnemonic(next->text()),
                 QStringLiteral("Next Pomodoro (") + item->get_short_display_name() + u')');
        QVERIFY(QKeySequence::mnemonic(next->text()).isEmpty());
        // A change of shortcuts while the item runs gives the action a tooltip of its text.
        f.actions->update_from_settings(QStringLiteral("{\"") + action_ids::focus::NEXT_POMODORO +
                                        QStringLiteral("\": \"Ctrl+N\"}"));
        QCOMPARE(shown(next->toolTip(), Qt::AutoText), QStringLiteral("Next Pomodoro (") +
                                                           item->get_short_display_name() +
                                                           QStringLiteral(") (Ctrl+N)"));
        QVERIFY(f.errors.isEmpty());
    }

    void tray_data() { names(); }
    void tray() {
        QFETCH(QString, name);
        FocusBench f;
        f.b.source->execute<RenameWorkitemStrategy>({"w1", name});
        TrayIcon* tray =
            TrayIcon::create(&f.window, f.b.pomodoro_timer, f.b.holder, f.actions.get(), 48,
                             renderer_class<MinimalTimerRenderer>(), false, f.b.settings);
        tray->initialized();
        f.b.queue.run_all();
        tray->tick(f.b.pomodoro("w1"), QStringLiteral("Focus: 24:59 left"), 1499, 1500,
                   timer_mode::WORKING);
        QCOMPARE(shown(tray->toolTip(), Qt::AutoText),
                 QStringLiteral("Focus: 24:59 left (") + name + u')');
        QCOMPARE(show_tooltip(tray->toolTip()), tray->toolTip());
        delete tray;
        QVERIFY(f.errors.isEmpty());
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
