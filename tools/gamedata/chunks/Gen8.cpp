/*
 * Writes the game's header as one run of fields whose make-up depends on the format version. The
 * first 44 bytes are common to each version. Below version 8 the room order follows at once; from
 * version 8 on, the window fields and checksum block fill the part up to byte 100, later fields
 * are appended by version, and the room order closes the data.
 */
#include "gamedata/chunks/Gen8.h"

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataWriter.h"

namespace solvane::gamedata {

namespace {

// Offsets of the fixed part of the header data.
constexpr std::size_t kOldRoomOrderAt = 44;
constexpr std::size_t kWindowAt = 60;
constexpr std::size_t kChecksumAt = 72;
constexpr std::size_t kFixedEnd = 100;

void PutOptionalString(ChunkBuilder& chunk, const std::optional<std::string>& text) {
  if (text)
    chunk.put_string(std::string_view(*text));
  else
    chunk.put_string(std::nullopt);
}

void PutRoomOrder(ChunkBuilder& chunk, const std::vector<std::uint32_t>& rooms) {
  chunk.put_u32(static_cast<std::uint32_t>(rooms.size()));
  for (std::uint32_t room : rooms) chunk.put_u32(room);
}

void PutChecksumBlock(ChunkBuilder& chunk, const Gen8Header& header) {
  chunk.put_u32(header.checksum);
  chunk.put_bytes(header.digest);
  chunk.put_u64(header.build_time);
}

} // namespace

// Must agree with the optional fields PutGen8 writes after byte 100: display name (4 bytes), game
// speed (8), function classes (8), app id (4), debugger port (4). Version 12, for example, gives
// 100 + 4 + 8 + 8 = 120.
std::uint32_t Gen8RoomOrderOffset(std::uint8_t version) {
  if (version < 8) return 44;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

void PutGen8(ChunkBuilder& chunk, const Gen8Header& header) {
  // Padding targets are relative to this position, so the layout holds even if the chunk already
  // has content.
  const std::size_t start = chunk.size();
  const std::uint8_t version = header.version;
  chunk.put_u8(header.debug_services ? 0 : 1);
  chunk.put_u8(version);
  chunk.put_u16(0);
  PutOptionalString(chunk, header.name);
  PutOptionalString(chunk, header.config);
  chunk.put_u32(header.max_instance_id);
  chunk.put_u32(header.max_tile_id);
  chunk.put_u32(header.game_id);
  chunk.put_bytes(header.guid);
  PutOptionalString(chunk, header.project);

  if (version < kGen8WindowVersion) {
    // Old layout: the room order sits at 44. A list longer than six rooms
    // runs over the checksum words, which then hold room indices.
    PutRoomOrder(chunk, header.room_order);
    // The count ends at 48, so six rooms end exactly at 72 and the checksum block still fits; a
    // seventh ends at 76 and the block is left out.
    if (chunk.size() - start <= kChecksumAt) {
      chunk.pad_to(start + kChecksumAt);
      PutChecksumBlock(chunk, header);
    } else {
      chunk.pad_to(start + kFixedEnd);
    }
    return;
  }

  chunk.pad_to(start + kWindowAt);
  chunk.put_u32(header.window_width);
  chunk.put_u32(header.window_height);
  chunk.put_u32(header.window_flags);
  PutChecksumBlock(chunk, header);
  if (version >= kGen8DisplayNameVersion) PutOptionalString(chunk, header.display_name);
  if (version >= kGen8GameSpeedVersion) chunk.put_f64(header.game_speed);
  if (version >= kGen8FunctionClassesVersion) chunk.put_u64(header.function_classes);
  if (version >= kGen8AppIdVersion) chunk.put_u32(header.app_id);
  if (version >= kGen8DebuggerPortVersion) chunk.put_u32(header.debugger_port);
  PutRoomOrder(chunk, header.room_order);
}

ChunkBuilder& WriteGen8(GameDataWriter& writer, const Gen8Header& header, std::string_view tag) {
  ChunkBuilder& chunk = writer.add_chunk(tag);
  PutGen8(chunk, header);
  return chunk;
}

} // namespace solvane::gamedata
