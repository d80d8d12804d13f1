// The game structure a debugger reads lists the creation code of the UI
// layers' instance elements after the rooms' instances, in the order of the
// game data (a panel's instances where the panel stands), each named from
// the debug side file's instance-name table after the room instances'
// names. The reply is read by the Python debugger's own parser.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "debug/link/DebugLink.h"
#include "debug/link/DebugReplies.h"
#include "harness/GameHarness.h"
#include "net/NetFixture.h"
#include "runner/DebugFile.h"

namespace {

using nettest::PythonPeer;

class Captured : public DbgSocket {
public:
    void Write(const void* data, unsigned int length) override
    {
        bytes.append(static_cast<const char*>(data), length);
    }
    void Close() override {}
    std::string bytes;
};

const char* InstanceName(uint32_t k)
{
    static const char* const names[] = {"n0", "n1", "n2", "n3"};
    return k < 4 ? names[k] : nullptr;
}

// Code entries 0 room_cc, 1 qbl_Script_sa, 2 qbl_Script_sb (the UI
// creation codes name entries by number); the scripts give the debugger
// their addresses to compare with.
const char* const kGame = R"(
header { version 17; room_order 0 }
code {
  entry "room_cc" { asm { exit } }
  entry "qbl_Script_sa" { asm { exit } }
  entry "qbl_Script_sb" { asm { exit } }
}
scripts { script "sa" code "qbl_Script_sa"; script "sb" code "qbl_Script_sb" }
objects { object "a" { }; object "b" { } }
rooms { room "rm" { size 100 100
  instance { object 0; id 100001; code "room_cc" }
  instance { object 1; id 100002 }
  creation_order 100001 100002
  layer "I" { id 1; depth 0; instances 100001 100002 }
} }
ui_layers {
  layer "hud" { space gui
    instance 0 { creation_code 1 }
    panel "p" { instance 1 { }; instance 1 { creation_code 2 } }
    instance 1 { creation_code 1 }
  }
  layer "world" { space view; instance 0 { creation_code 2 } }
}
)";

const char* const kReader = R"(
import sys
sys.path.insert(0, sys.argv[1])
from debugger_wire import Reader, Structure
import struct
data = open(sys.argv[2], 'rb').read()
magic, length, command = struct.unpack_from('<III', data)
assert magic == 0xBE11C0DE and length == len(data) and command == 2
g = Structure(None, Reader(data[12:]))
by_index = {index: name for name, index in g.codes.items()}
addresses = {code_index: address for (code_index, address, entry) in g.scripts.values()}
for what, records in (('room', g.instance_codes), ('ui', g.ui_codes)):
    for code_index, address, name, obj in records:
        same = 'same' if addresses.get(code_index) == address else 'other'
        print(what, by_index.get(code_index), same, name, obj)
print('complete' if g.complete else 'incomplete')
)";

TEST(UiCreationCodeStructure, UiInstancesCreationCodeFollowsTheRoomInstancesInChunkOrder)
{
    std::string reply;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        Debug_ConnectSideFile({nullptr, InstanceName});
        Captured socket;
        Debug_SendGameStructure(&socket);
        Debug_ConnectSideFile({DebugFile_Bytes, DebugFile_InstanceName});
        reply = socket.bytes;
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_FALSE(reply.empty());
    solvane::harness::TempFolder folder("solvane-uicc");
    const std::string file = (folder.path / "structure.bin").string();
    std::ofstream(file, std::ios::binary).write(reply.data(), std::streamsize(reply.size()));
    PythonPeer reader(kReader, std::string(SOLVANE_SOURCE_DIR) + "/tests/debug " + file);
    const std::string out = reader.Output();
    // The room's one instance with code takes name 0; the UI records follow
    // with names 1, 2 and 3, and the fourth finds no name in the table. The
    // room instance's code has no script, so its address matches none.
    EXPECT_EQ(out,
              "ok version\n"
              "room room_cc other n0 0\n"
              "ui qbl_Script_sa same n1 0\n"
              "ui qbl_Script_sb same n2 1\n"
              "ui qbl_Script_sa same n3 1\n"
              "ui qbl_Script_sb same <null> 0\n"
              "complete\n");
}

} // namespace
