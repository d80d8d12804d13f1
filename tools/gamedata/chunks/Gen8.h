#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;
class GameDataWriter;

// Window flag bits of the header word at offset 68.
inline constexpr std::uint32_t kWindowFullScreen = 1u << 0;
inline constexpr std::uint32_t kWindowWorkshop = 1u << 12;
inline constexpr std::uint32_t kWindowFromIde = 1u << 16;
inline constexpr std::uint32_t kWindowTransparent = 1u << 17;

// The header chunk. String fields hold nullopt for "none" (offset 0).
// Fields the chosen version does not have are not written.
struct Gen8Header {
  bool debug_services = false; // byte 0: 0 = debug services on; written as 1 when false
  std::uint8_t version = 17;
  std::optional<std::string> name = "Game";
  std::optional<std::string> config = "Default";
  std::uint32_t max_instance_id = 100000;
  std::uint32_t max_tile_id = 10000000;
  std::uint32_t game_id = 0;
  std::array<std::uint8_t, 16> guid{};
  std::optional<std::string> project = "Game"; // the runner refuses 0
  std::uint32_t window_width = 640;           // version 8 and up
  std::uint32_t window_height = 480;          // version 8 and up
  std::uint32_t window_flags = 0;             // version 8 and up
  std::uint32_t checksum = 0;
  std::array<std::uint8_t, 16> digest{};
  std::uint64_t build_time = 0;
  std::optional<std::string> display_name = "Game"; // version 10 and up
  double game_speed = 60.0;                         // version 11 and up, frames per second
  std::uint64_t function_classes = ~std::uint64_t{0}; // version 12 and up
  std::uint32_t app_id = 0;                         // version 13 and up
  std::uint32_t debugger_port = 0;                  // version 14 and up
  std::vector<std::uint32_t> room_order;
};

// Offset of the room count in the header data for a format version.
std::uint32_t Gen8RoomOrderOffset(std::uint8_t version);

// Lowest format version that has each optional field.
inline constexpr std::uint8_t kGen8WindowVersion = 8;
inline constexpr std::uint8_t kGen8DisplayNameVersion = 10;
inline constexpr std::uint8_t kGen8GameSpeedVersion = 11;
inline constexpr std::uint8_t kGen8FunctionClassesVersion = 12;
inline constexpr std::uint8_t kGen8AppIdVersion = 13;
inline constexpr std::uint8_t kGen8DebuggerPortVersion = 14;

// Writes the header data into a chunk builder.
void PutGen8(ChunkBuilder& chunk, const Gen8Header& header);
// Adds a header chunk ("GEN8", or "GEN7"/"GENL" for tests) to the writer.
ChunkBuilder& WriteGen8(GameDataWriter& writer, const Gen8Header& header, std::string_view tag = "GEN8");

} // namespace solvane::gamedata
