// The machine table: a model's device type and density by its exact
// identifier, a default for models it does not name, and what a game on
// this machine reads as os_device and the display's density.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "platform/MachineTable.h"

namespace {

using Asm = std::string;

// Builds the assembly for one debug line. The label goes on the stack first as a variable, then
// the code in value must leave exactly one value there for string to convert and add.v.v to join.
// With label "dpi" and a density of 163 the game prints "> dpi 163".
Asm Say(const std::string& label, const Asm& value)
{
    // The leading "> " marks the line as the test's own, so it can be picked out of the run's
    // other output.
    return "push.s \"> " + label + " \"; conv.s.v\n" + value +
           "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

} // namespace

// Checks the two lookups in the order they depend on each other: the type comes from the model,
// and the density from the model together with that type.
TEST(MachineTable, ModelsGiveTheirDeviceTypeAndDensity)
{
    // For a named model the density is not tied to the parity of the type: iPhone5,4 has the even
    // type 4 and yet 326, while iPad1,1 has type 2 and 132.
    const struct Case {
        const char* model;
        int32_t deviceType, dpi;
    } cases[] = {
        {"iPhone1,1", 0, 163},  {"iPod3,1", 0, 163},    {"iPhone4,1", 1, 326},  {"iPod7,1", 1, 326},
        {"iPad1,1", 2, 132},    {"iPad2,4", 2, 132},    {"iPad2,5", 2, 163},    {"AppleTV5,3", 2, 163},
        {"iPad3,6", 3, 264},    {"iPad6,12", 3, 264},   {"iPad8,8", 3, 264},    {"AppleTV6,2", 3, 264},
        {"iPad4,4", 3, 326},    {"iPad5,2", 3, 326},    {"iPhone5,4", 4, 326},  {"iPhone6,2", 4, 326},
        {"iPhone7,2", 5, 401},  {"iPhone7,1", 6, 401},  {"iPhone8,1", 7, 326},  {"iPhone8,2", 8, 401},
        {"iPhone9,3", 9, 326},  {"iPhone9,4", 10, 401}, {"iPhone10,4", 11, 326}, {"iPhone10,5", 12, 401},
        {"iPhone8,4", 13, 326}, {"iPhone10,3", 14, 458}, {"iPhone10,6", 14, 458}, {"iPhone11,2", 15, 458},
        {"iPhone11,8", 16, 326}, {"iPhone11,6", 17, 458}, {"i386", 18, 163},    {"x86_64", 18, 163},
        // Not named: type 1, and so 326 dots per inch. Only an exact match counts.
        {"aarch64", 1, 326},    {"iPhone10", 1, 326},   {"iphone10,3", 1, 326}, {"x86_64 ", 1, 326},
        {"", 1, 326},           {"iPad8,9", 1, 326},
    };
    for (const Case& c : cases) {
        // The type found here is handed on to Machine_Dpi, which needs it for models the table
        // does not name.
        const int32_t type = Machine_DeviceType(c.model);
        EXPECT_EQ(type, c.deviceType) << c.model;
        EXPECT_EQ(Machine_Dpi(c.model, type), c.dpi) << c.model;
    }
    // An unnamed model's density follows the parity of the kept type.
    EXPECT_EQ(Machine_Dpi("aarch64", 2), 163);
    // The odd type 3 gives 326, where the even type 2 gave 163 for the same model.
    EXPECT_EQ(Machine_Dpi("aarch64", 3), 326);
}

TEST(MachineTable, AGameReadsThisMachinesTypeAndDensity)
{
    utsname u;
    ASSERT_EQ(uname(&u), 0);
    const std::string machine = u.machine;
    const bool x86 = machine == "x86_64" || machine == "i386";
    // The expected values depend on the host: an x86 machine is named in the table as type 18 with
    // 163, and another host counts as unnamed, so type 1 and 326.
    const std::string type = x86 ? "18" : "1", dpi = x86 ? "163" : "326";

    // Both axes are asked for under the same label, so the game must print the same density twice.
    const Asm create = Say("device", "push.v builtin.os_device\n") +
                       Say("dpi", "call display_get_dpi_x, 0\n") + Say("dpi", "call display_get_dpi_y, 0\n");
    const std::string game = "header { version 17; room_order 0 }\ncode {\n"
                             "entry \"create\" { asm {\n" + create + "exit\n} }\n}\n"
                             "objects { object \"o\" { event create 0 \"create\" } }\n"
                             "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    solvane::harness::RunOptions options;
    options.frames = 2;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> said;
    // Keeps only lines that start with "> ", so whatever else the run logs cannot upset the
    // comparison below.
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) said.push_back(line);
    EXPECT_EQ(said, (std::vector<std::string>{"> device " + type, "> dpi " + dpi, "> dpi " + dpi})) << machine;
}
