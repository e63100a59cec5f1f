/*
 * Installs a handler without captures, so it can outlive the call, that turns an unanswered
 * question's title and text into a test failure.
 */
#include "tests/support/prompt_guard.h"

#include "lw/qt/adapters/prompts.h"

#include <QTest>

namespace lw::test {

void fail_unanswered_prompts() {
    Prompts::set_unanswered_handler([](const Prompts::Record& question) {
        const QString message =
            QStringLiteral("A question that no answer was queued for: \"%1\": %2")
                .arg(question.title, question.text);
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    });
}

} // namespace lw::test
