#pragma once

namespace lw::test {

/// Makes a question that finds no queued answer fail the running test: the prompt seam's
/// unanswered-question handler reports the question's title and text through `QTest::qFail`,
/// and the question is answered as dismissed, so no dialog ever waits for a click. Also keeps
/// the seam's history, which the tests read. Call it once before the tests run (in `main`,
/// `initTestCase` or a fixture's constructor); calling it again changes nothing.
void fail_unanswered_prompts();

} // namespace lw::test
