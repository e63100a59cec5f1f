#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace lw {

class Application;

/// What the application object needs of the self-test that `--e2e` runs inside the program. The
/// runner itself (`lw::AbstractE2eTest`, library `lw_e2e`) drives the application and the main
/// window, so the application library knows it only through this interface, and the program
/// (`desktop/main.cpp`) hands in the factory (`Application::Options::self_test_factory`).
class SelfTest {
public:
    virtual ~SelfTest() = default;

    /// The global handler of failures that nothing caught, while the self-test runs: it records
    /// them in the report instead of asking anyone.
    virtual void on_exception(const std::exception& error) = 0;
    /// Arms the first step of the run; called once, before the event loop runs.
    virtual void start() = 0;
    /// Called once after the event loop has returned: the scenario's clean-up (which writes the
    /// report when the run could not), then the process's exit code: 0 only when every test ran
    /// and passed. Never throws.
    virtual int finish() noexcept = 0;
};

/// Makes the self-test of the command line (its settings already handed to the application's
/// store).
using SelfTestFactory = std::function<std::unique_ptr<SelfTest>(Application& app)>;

} // namespace lw
