/*
 * Decodes the header chunk in two passes that share the length table and the window fields.
 * Header_ReadStartup fills a local GameHeader and copies it to g_Header only when its checks have
 * passed. Header_Load refreshes the version, game id and window fields there, keeping the names
 * and speed already stored, and puts the identifiers, checksum data and room order in
 * g_HeaderDetails.
 */
#include "runner/HeaderChunk.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "runner/CommandLine.h"
#include "runner/GameData.h"

HeaderDetails g_HeaderDetails;

namespace {


// Bytes of the header that a version needs for the fields read here.
uint32_t RequiredLength(int version)
{
    // Tested from the newest version down, so the first match is the largest requirement that
    // applies. Version 12 needs 120 bytes because its 8-byte field starts at 112; version 9 falls
    // through to 72, the end of the window flags.
    if (version >= 14) return 132;
    if (version >= 13) return 128;
    if (version >= 12) return 120;
    if (version >= 11) return 112;
    if (version >= 10) return 104;
    if (version >= 8) return 72;
    return 44;
}

// The window fields (version 8 and up), the same in both passes.
void ReadWindow(const uint8_t* data, GameHeader& h)
{
    h.windowWidth = static_cast<int32_t>(ReadU32(data + 60));
    h.windowHeight = static_cast<int32_t>(ReadU32(data + 64));
    h.windowFlags = ReadU32(data + 68);
    // The command-line switch clears bit 0 in the stored flags, so later readers of windowFlags
    // see the override too.
    if (g_Switches.inAWindow) h.windowFlags &= ~1u;
    h.startedFromIde = (h.windowFlags >> 16) & 1;
    h.transparentBackground = (h.windowFlags >> 17) & 1;
}

bool ReadName(uint32_t offset, std::string& out, const char* field)
{
    // Offset 0 means that no name was given: it counts as success and leaves out as the caller set
    // it.
    if (offset == 0) return true;
    const char* text = GameData_String(offset);
    if (!text) {
        DebugConsoleOutput("Header: %s offset %u lies outside the game file\n", field, offset);
        return false;
    }
    out = text;
    return true;
}

} // namespace

bool Header_ReadStartup(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (length < 2) {
        DebugConsoleOutput("Header chunk too short (%u bytes)\n", length);
        return false;
    }
    GameHeader h;
    h.present = true;
    h.debugServicesOn = data[0] == 0;
    h.debuggerDisabled = (data[0] & 1) != 0;
    h.version = data[1];
    if (length < RequiredLength(h.version)) {
        DebugConsoleOutput("Header chunk too short for version %d (%u bytes)\n", h.version, length);
        return false;
    }
    // Set before the read, because ReadName keeps this value when the offset is 0.
    h.configName = "Default";
    if (!ReadName(ReadU32(data + 8), h.configName, "configuration name")) return false;
    const uint32_t project = ReadU32(data + 40);
    // Zero is tested separately since ReadName would accept it, and the project name is required.
    if (project == 0 || !ReadName(project, h.projectName, "project name")) {
        DebugConsoleOutput("Header: the project name is missing\n");
        return false;
    }
    h.gameId = static_cast<int32_t>(ReadU32(data + 20));
    if (h.version >= 8) {
        ReadWindow(data, h);
        if (h.windowFlags & (1u << 12)) g_Switches.storeWorkshop = true;
    }
    if (h.version >= 10 && !ReadName(ReadU32(data + 100), h.displayName, "display name")) return false;
    if (h.version >= 11) {
        double speed;
        // A NaN fails both comparisons below and so keeps the default, as 0 does; exactly 1000 is
        // still accepted.
        memcpy(&speed, data + 104, 8);
        // A missing or nonsensical speed falls back to the default rate.
        if (speed > 0.0 && speed <= 1000.0) h.gameSpeed = speed;
    }
    if (h.version >= 12) {
        uint64_t bits;
        memcpy(&bits, data + 112, 8);
        h.functionClassification = bits;
    }
    if (h.version >= 13) h.storeId = ReadU32(data + 120);
    if (h.version >= 14) h.debuggerPort = static_cast<int32_t>(ReadU32(data + 124));
    // The only write to g_Header in this pass, so a failed check leaves the previous header whole.
    g_Header = h;
    return true;
}

int Header_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    // The checksum block ends at 100 whatever the version.
    constexpr uint32_t kChecksumEnd = 100;
    if (length < 2) {
        DebugConsoleOutput("Header chunk too short (%u bytes)\n", length);
        return 0;
    }
    const int version = data[1];
    const uint32_t roomAt = Header_RoomOrderOffset(version);
    uint32_t needed = RequiredLength(version);
    // Raises the minimum for older versions: version 8 needs 72 bytes for its own fields, but the
    // checksum, digest and build time read below run from 72 to 100.
    if (needed < kChecksumEnd) needed = kChecksumEnd;
    // The word holding the room count must fit as well, which also keeps the subtraction in the
    // next check from wrapping.
    if (needed < roomAt + 4) needed = roomAt + 4;
    if (length < needed) {
        DebugConsoleOutput("Header chunk too short for version %d (%u bytes)\n", version, length);
        return 0;
    }
    const uint32_t rooms = ReadU32(data + roomAt);
    // Compared by division so that a huge count cannot wrap. With the count at 128 and a length of
    // 140, (140 - 128 - 4) / 4 allows 2 rooms.
    if (rooms > (length - roomAt - 4) / 4) {
        DebugConsoleOutput("Header: the room order claims %u rooms but the chunk holds only %u bytes\n", rooms, length);
        return 0;
    }

    // Nothing global is changed before this point, so the failures above leave both g_Header and
    // g_HeaderDetails as they were.
    g_Header.version = version;
    g_Header.gameId = static_cast<int32_t>(ReadU32(data + 20));
    if (version >= 8) ReadWindow(data, g_Header);

    HeaderDetails d;
    d.maxInstanceId = ReadU32(data + 12);
    d.maxTileId = ReadU32(data + 16);
    memcpy(d.guid, data + 24, 16);
    d.checksum = ReadU32(data + 72);
    memcpy(d.digest, data + 76, 16);
    memcpy(&d.buildTime, data + 92, 8);
    d.roomOrder.resize(rooms);
    for (uint32_t i = 0; i < rooms; ++i) d.roomOrder[i] = static_cast<int32_t>(ReadU32(data + roomAt + 4 + 4 * i));
    // Replaces the whole record at once, so no room order from an earlier load remains.
    g_HeaderDetails = std::move(d);
    return 1;
}
