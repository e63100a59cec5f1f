/*
 * Checks how a caught exception is turned into text for people: its type name, and its message.
 * The first test throws every entry of a table and catches it through the common base class; the
 * second passes stored exception pointers, one of which holds no exception object at all.
 */
#include "lw/core/base/errors.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/sources/fernet_codec.h"

#include <QTest>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

using namespace lw;

namespace {

// Pairs the expected name with a callable that throws, so that one loop can handle types with
// different constructors.
struct Case {
    const char* type_name;
    std::function<void()> raise;
};

// Works for types that can be built from a QString. The name is passed by hand, so the expected
// value does not depend on the function under test.
template <class E> Case error(const char* type_name) {
    return {type_name, [] { throw E(QStringLiteral("failed")); }};
}

} // namespace

class TestErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The "Unexpected error" box and the log name a failure by these names.
    void type_names() {
        // Types not built from a QString have their own lambdas. For two of them the standard
        // library does the throwing: reading an empty optional and calling an empty
        // `std::function`.
        const Case cases[] = {
            error<Error>("Error"),
            error<LookupError>("LookupError"),
            error<ValueError>("ValueError"),
            error<TypeError>("TypeError"),
            error<PermissionError>("PermissionError"),
            error<IoError>("IoError"),
            error<PatternError>("PatternError"),
            error<IsADirectoryError>("IsADirectoryError"),
            error<InvalidUtf8LineError>("InvalidUtf8LineError"),
            error<RewriteRefusedError>("RewriteRefusedError"),
            error<CommandTemplateError>("CommandTemplateError"),
            error<ExportRefusedError>("ExportRefusedError"),
            error<ImportError>("ImportError"),
            error<SourceLoadingError>("SourceLoadingError"),
            error<SourceFailedError>("SourceFailedError"),
            error<UnsavedChangeError>("UnsavedChangeError"),
            error<UnwrittenChangeError>("UnwrittenChangeError"),
            error<LogUnwritableError>("LogUnwritableError"),
            error<UnstorableCommandError>("UnstorableCommandError"),
            error<SequenceError>("SequenceError"),
            error<UndecryptableLineError>("UndecryptableLineError"),
            {"InvalidToken", [] { throw InvalidToken(); }},
            {"bad_alloc", [] { throw std::bad_alloc(); }},
            {"out_of_range", [] { throw std::out_of_range("x"); }},
            {"runtime_error", [] { throw std::runtime_error("x"); }},
            {"system_error",
             [] { throw std::system_error(std::make_error_code(std::errc::io_error)); }},
            {"bad_optional_access", [] { (void)std::optional<int>().value(); }},
            {"bad_function_call", [] { std::function<void()>()(); }},
            {"exception", [] { throw std::exception(); }},
        };
        for (const Case& c : cases) {
            try {
                c.raise();
                // Reached only if `raise()` returned; without it an entry that throws nothing
                // would pass unnoticed.
                QFAIL("nothing was thrown");
            } catch (const std::exception& e) {
                // `e` is a reference to the base class, so the name has to come from the dynamic
                // type. Namespaces are left out: `std::out_of_range` gives "out_of_range".
                QCOMPARE(exception_type_name(e), QString::fromLatin1(c.type_name));
            }
        }
    }

    void error_text_of_anything_thrown() {
        QCOMPARE(error_text(std::make_exception_ptr(ValueError(QStringLiteral("Bad value")))),
                 QStringLiteral("Bad value"));
        QCOMPARE(error_text(std::make_exception_ptr(std::runtime_error("disk full"))),
                 QStringLiteral("disk full"));
        // An int has no `what()` to read, so a fixed text stands in for the message.
        QCOMPARE(error_text(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
    }
};

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
