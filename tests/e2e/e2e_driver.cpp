// The program's entry point with a self-test of one test, for the tests that start it as a child
// process with "--e2e" (a keyring kept in a file: LW_PROBE_KEYRING):
//   LW_E2E_DRIVER=fail-start   the start fails after the application object, before the window
//   LW_E2E_DRIVER=pass         the test passes
//   LW_E2E_DRIVER=error        the test raises
// The self-test's clean-up writes the file "teardown-ran" in the working directory. The program
// prints the prompts it was asked ("prompt=<title>").

#include "lw/core/base/errors.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/e2e/abstract_e2e_test.h"
#include "lw/qt/adapters/prompts.h"
#include "tests/desktop/application/file_keyring.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

using namespace std::chrono_literals;

namespace lw {
namespace {

QString mode() {
    return qEnvironmentVariable("LW_E2E_DRIVER");
}

class DriverE2eTest final : public AbstractE2eTest {
public:
    static constexpr ClassName<DriverE2eTest> CLASS_NAME{u"DriverE2eTest"};
    using AbstractE2eTest::AbstractE2eTest;
    QString class_name() const override { return CLASS_NAME.text(); }

    void teardown() noexcept override {
        AbstractE2eTest::teardown();
        QFile marker(QStringLiteral("teardown-ran"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write(QCoreApplication::closingDown() ? "closing" : "running");
    }

    Task<> test_01_only();

protected:
    QList<E2eTestCase> test_cases() const override;
};

LW_E2E_TEST(DriverE2eTest, test_01_only) {
    co_await suspend_for(100ms);
    QWidget* active = QApplication::activeWindow();
    info(QStringLiteral("window=") + (active ? active->objectName() : QStringLiteral("none")));
    if (mode() == u"error")
        throw LookupError(QStringLiteral("The driver's test fails on purpose"));
}

QList<E2eTestCase> DriverE2eTest::test_cases() const {
    return {LW_E2E_CASE(DriverE2eTest, test_01_only)};
}

} // namespace
} // namespace lw

int main(int argc, char** argv) {
    lw::Application::Options options;
    options.tray_available = [] { return true; };
    options.keyring =
        std::make_shared<lw::test::FileKeyring>(qEnvironmentVariable("LW_PROBE_KEYRING"));
    options.self_test_factory = [](lw::Application& app) {
        return lw::make_e2e_test<lw::DriverE2eTest>(app);
    };
    const int code = lw::run_startup(
        argc, argv,
        [](lw::Application& app) {
            if (lw::mode() == u"fail-start")
                throw lw::Error(QStringLiteral("The window cannot be built"));
            return lw::run_main_window(app);
        },
        options);
    for (const auto& record : lw::Prompts::history()) {
        const QByteArray line = "prompt=" + record.title.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
    return code;
}
