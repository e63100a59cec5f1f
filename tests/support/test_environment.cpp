// What CTest's registration gives every test executable, given here as the executable's own
// defaults, so that one test executable run by hand (with QT_QPA_PLATFORM=offscreen) runs as it
// does under CTest. What is set in the environment wins.
//
// Linked as an object into each test executable.

#include <QByteArray>
#include <QtGlobal>

// The sanitizers' options: their runtimes ask for these defaults before anything else runs, and
// read the environment's variables over them. A build without a sanitizer never asks.
extern "C" {
const char* __asan_default_options() {
    return LW_ASAN_OPTIONS;
}
const char* __lsan_default_options() {
    return LW_LSAN_OPTIONS;
}
const char* __ubsan_default_options() {
    return LW_UBSAN_OPTIONS;
}
const char* __tsan_default_options() {
    return LW_TSAN_OPTIONS;
}
}

namespace {

void set_unless_set(const char* name, const QByteArray& value) {
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// Set before `main`, before the test reads either.
[[maybe_unused]] const bool defaults_given = [] {
    set_unless_set("LW_TEST_DATA", QByteArrayLiteral(LW_TEST_DATA_DIR));
    set_unless_set("LW_PROMPT_HISTORY", QByteArrayLiteral("1"));
    return true;
}();

} // namespace
