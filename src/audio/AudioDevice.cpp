#include "audio/AudioDevice.h"

// None until the host chooses one: without it there is no device and the
// calls do nothing.
namespace {
const AudioBackend* g_backend = nullptr;
bool g_initialised = false;
} // namespace

void Audio_SetBackend(const AudioBackend* backend) { g_backend = backend; }
const AudioBackend* Audio_GetBackend() { return g_backend; }

void Audio_Init()
{
    if (g_backend) g_backend->open();
    g_initialised = true;
}
bool Audio_Initialised() { return g_initialised; }
void Audio_Tick()
{
    if (g_backend) g_backend->tick();
}
void Audio_Quit()
{
    if (g_backend) g_backend->close();
    g_initialised = false;
}
void Audio_EngineReportStatus()
{
    if (g_backend) g_backend->reportStatus();
}
