// Every test program raises script errors, most of them without the
// runner's start-up: install the runner's error reporter before any test,
// as start-up does.
#include <gtest/gtest.h>

#include "runner/ErrorReport.h"

namespace {

class ErrorReporterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ErrorReport_Install(); }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new ErrorReporterEnvironment);

} // namespace
