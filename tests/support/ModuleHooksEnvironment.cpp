// Start-up sets the hooks through which lower layers call up; tests that
// drive a module without starting a game get the same hooks before their
// first test.
#include <gtest/gtest.h>

#include "runner/ModuleHooks.h"

namespace {

class ModuleHooksEnvironment : public testing::Environment {
public:
    void SetUp() override { InstallModuleHooks(); }
};

testing::Environment* const g_moduleHooks = testing::AddGlobalTestEnvironment(new ModuleHooksEnvironment);

} // namespace
