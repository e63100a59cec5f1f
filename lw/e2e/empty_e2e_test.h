#pragma once

#include "lw/e2e/abstract_e2e_test.h"

namespace lw {

/// A self-test without tests: the run opens the window, writes a report of no test cases and
/// ends the program with code 0. The program runs it where no scenario is built in.
class EmptyE2eTest final : public AbstractE2eTest {
public:
    static constexpr ClassName<EmptyE2eTest> CLASS_NAME{u"EmptyE2eTest"};
    using AbstractE2eTest::AbstractE2eTest;
    QString class_name() const override { return CLASS_NAME.text(); }
};

} // namespace lw
