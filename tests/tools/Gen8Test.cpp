/*
 * Checks where the header fields land in the chunk for different format versions. PackHeader
 * writes a header into a file of its own and returns the bytes with the position of the chunk
 * data, and the tests read fields relative to that. Later versions append fields before the room
 * order, which therefore moves, while the oldest layout keeps it inside the fixed part.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FileBytes.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"

namespace solvane::gamedata {
namespace {

using namespace testing;

struct Packed {
  Bytes file;
  std::size_t data = 0;
  std::uint32_t length = 0;
};

// The chunk is searched for because the header's strings bring in a string table, which is placed
// in front of it. A missing chunk throws, since the fatal test assertions work only in functions
// that return void.
Packed PackHeader(const Gen8Header& header) {
  GameDataWriter writer;
  WriteGen8(writer, header);
  Packed packed{writer.Finish()};
  auto span = FindChunk(packed.file, "GEN8");
  if (!span) throw std::runtime_error("no GEN8 chunk");
  packed.data = span->data;
  packed.length = span->length;
  return packed;
}

TEST(Gen8, CommonFieldsAndStrings) {
  Gen8Header header;
  header.name = "Demo";
  header.config = std::nullopt;
  header.project = "Proj";
  header.max_instance_id = 123;
  header.max_tile_id = 456;
  header.game_id = 789;
  header.guid[0] = 0xAB;
  header.guid[15] = 0xCD;
  Packed p = PackHeader(header);
  const Bytes& f = p.file;
  // The byte is stored inverted: 1 means debug services are off, and switching them on below turns
  // it into 0.
  EXPECT_EQ(f[p.data], 1) << "debug services default to off";
  EXPECT_EQ(f[p.data + 1], 17);
  EXPECT_EQ(StringAt(f, U32At(f, p.data + 4)), "Demo");
  EXPECT_EQ(U32At(f, p.data + 8), 0u);
  EXPECT_EQ(U32At(f, p.data + 12), 123u);
  EXPECT_EQ(U32At(f, p.data + 16), 456u);
  EXPECT_EQ(U32At(f, p.data + 20), 789u);
  EXPECT_EQ(f[p.data + 24], 0xAB);
  EXPECT_EQ(f[p.data + 39], 0xCD);
  EXPECT_EQ(StringAt(f, U32At(f, p.data + 40)), "Proj");

  header.debug_services = true;
  EXPECT_EQ(PackHeader(header).file[p.data], 0);
}

// A format version and the offset of its room order count, measured from the start of the chunk
// data.
struct LayoutCase {
  std::uint8_t version;
  std::uint32_t room_order_at;
};

class Gen8Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Gen8Layout, FieldsAndRoomOrderSitWhereTheVersionPutsThem) {
  const auto [version, room_at] = GetParam();
  EXPECT_EQ(Gen8RoomOrderOffset(version), room_at);

  Gen8Header header;
  header.version = version;
  header.window_width = 320;
  header.window_height = 200;
  header.window_flags = kWindowFullScreen | kWindowTransparent;
  header.checksum = 0x11223344;
  header.build_time = 0x0102030405060708;
  header.display_name = "Shown";
  header.game_speed = 30.0;
  header.function_classes = 0x8000000000000001;
  header.app_id = 4242;
  header.debugger_port = 6700;
  header.room_order = {3, 5};
  Packed p = PackHeader(header);
  const Bytes& f = p.file;
  const std::size_t d = p.data;

  EXPECT_EQ(f[d + 1], version);
  // The room order takes a count and two rooms, 12 bytes. Version 8 gives 100 + 12 = 112, while
  // version 7 gives 44 + 12 = 56 and is raised to the 100 bytes of the fixed part.
  EXPECT_EQ(p.length, std::max<std::uint32_t>(room_at + 4 + 8, 100)); // the old layout keeps its fixed part
  EXPECT_EQ(U32At(f, d + room_at), 2u);
  EXPECT_EQ(U32At(f, d + room_at + 4), 3u);
  EXPECT_EQ(U32At(f, d + room_at + 8), 5u);
  EXPECT_EQ(U32At(f, d + 72), 0x11223344u);
  EXPECT_EQ(U64At(f, d + 92), 0x0102030405060708u);
  if (version >= 8) {
    EXPECT_EQ(U32At(f, d + 60), 320u);
    EXPECT_EQ(U32At(f, d + 64), 200u);
    EXPECT_EQ(U32At(f, d + 68), 0x20001u);
  } else {
    // The short room order ends at 56 here, so this word shows that the window size is left out
    // before version 8.
    EXPECT_EQ(U32At(f, d + 60), 0u);
  }
  if (version >= 10) {
    EXPECT_EQ(StringAt(f, U32At(f, d + 100)), "Shown");
  }
  if (version >= 11) {
    EXPECT_EQ(F64At(f, d + 104), 30.0);
  }
  if (version >= 12) {
    EXPECT_EQ(U64At(f, d + 112), 0x8000000000000001u);
  }
  if (version >= 13) {
    EXPECT_EQ(U32At(f, d + 120), 4242u);
  }
  if (version >= 14) {
    EXPECT_EQ(U32At(f, d + 124), 6700u);
  }
}

// The cases sit on both sides of each change. The offset grows by the size of the added field: 4
// for the display name, 8 for the speed, 8 for the function classes, then 4 and 4. From 14 on it
// stays at 128, up to the largest version a byte can hold.
INSTANTIATE_TEST_SUITE_P(Versions, Gen8Layout,
                         ::testing::Values(LayoutCase{1, 44}, LayoutCase{7, 44}, LayoutCase{8, 100},
                                           LayoutCase{9, 100}, LayoutCase{10, 104}, LayoutCase{11, 112},
                                           LayoutCase{12, 120}, LayoutCase{13, 124}, LayoutCase{14, 128},
                                           LayoutCase{17, 128}, LayoutCase{255, 128}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

TEST(Gen8, OldLayoutWithALongRoomOrderRunsOverTheChecksum) {
  Gen8Header header;
  header.version = 7;
  header.checksum = 0xFFFFFFFF;
  // Ten rooms fill 48 to 88, so the room at index 6 lands on 72, where the checksum would be, and
  // 106 must win over it.
  for (std::uint32_t room = 0; room < 10; ++room) header.room_order.push_back(100 + room);
  Packed p = PackHeader(header);
  EXPECT_EQ(p.length, 100u) << "the fixed part is still complete";
  EXPECT_EQ(U32At(p.file, p.data + 44), 10u);
  for (std::uint32_t room = 0; room < 10; ++room) EXPECT_EQ(U32At(p.file, p.data + 48 + 4 * room), 100 + room);
  EXPECT_EQ(U32At(p.file, p.data + 96), 0u);
}

TEST(Gen8, EmptyRoomOrderIsACountOfZeroAndOtherTagsWork) {
  Gen8Header header;
  GameDataWriter writer;
  WriteGen8(writer, header, "GEN7");
  Bytes file = writer.Finish();
  auto span = FindChunk(file, "GEN7");
  ASSERT_TRUE(span);
  // The default version puts the count at 128, so an empty list ends the chunk at 132.
  EXPECT_EQ(span->length, 132u);
  EXPECT_EQ(U32At(file, span->data + 128), 0u);
}

} // namespace
} // namespace solvane::gamedata
