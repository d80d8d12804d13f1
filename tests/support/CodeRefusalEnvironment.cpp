// Every game a test builds must pass the load-time code check: a game the
// check refuses fails the running test, unless the run said it was made to
// be refused (RunOptions::codeMayBeRefused).
#include <gtest/gtest.h>

#include "harness/GameHarness.h"

namespace {

class CodeRefusalEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        solvane::harness::SetCodeRefusalHandler([](const std::string& line) {
            ADD_FAILURE() << "the code check refused a game this test built: " << line;
        });
    }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CodeRefusalEnvironment);

} // namespace
