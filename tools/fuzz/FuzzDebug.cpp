#include "fuzz/FuzzDebug.h"

#include <cstring>
#include <vector>

#include "core/RunGlobals.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugWire.h"
#include "vm/Breakpoints.h"

namespace solvane::fuzz {

namespace {

// A debugger that reads every reply: the bytes are dropped.
class SinkSocket : public DbgSocket {
public:
    void Write(const void*, unsigned int length) override { written += length; }
    void Close() override { closed = true; }
    size_t written = 0;
    bool closed = false;
};

}  // namespace

void DebugPacket(const uint8_t* data, size_t size)
{
    if (size < 1) return;
    uint32_t command = data[0] % 24;
    if (command == 14 || command == 20) command = 2;
    std::vector<uint8_t> packet(16 + size - 1);
    const uint32_t header[4] = {kDbgMagic, 44, uint32_t(packet.size()), command};
    std::memcpy(packet.data(), header, 16);
    if (size > 1) std::memcpy(packet.data() + 16, data + 1, size - 1);
    SinkSocket socket;
    ProcessDebugPacket(&socket, packet.data(), int(packet.size()));
    // What a packet may leave behind for the next: the pause, a step order,
    // breakpoints (none of which can be valid without a game).
    g_GamePaused = false;
    DebugStepType = -1;
    DoSingleStep = false;
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
}

}  // namespace solvane::fuzz
