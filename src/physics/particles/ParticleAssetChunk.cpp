// The "PSEM" (emitter descriptions) and "PSYS" (particle-system assets)
// chunks. Both start with a word that is not read, a count and one absolute
// file offset per record (0: an empty slot). Every offset and count is
// checked against the chunk before it is followed: the records of a chunk
// lie inside it, their names in the file's string pool.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Saturate.h"
#include "core/WadView.h"
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleAssets.h"

namespace {

// The last field read starts at byte 232 and is 4 bytes long, which gives 236.
constexpr uint32_t kEmitterRecordSize = 236;
// Six 4-byte words. This is the fixed part alone; the emitter indices follow it directly, at byte
// 24.
constexpr uint32_t kSystemRecordSize = 24;

float ReadParticleF32(const uint8_t* p)
{
    // The word is read in file byte order first and its bits are then copied into the float. A
    // plain cast would convert the integer's value instead of keeping the bit pattern.
    const uint32_t bits = ReadU32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The chunk's count and offset table, and where the chunk lies in the file.
struct ParticleChunkTable {
    const uint8_t* data;
    uint32_t length;
    uint32_t start;  // file offset of data
    uint32_t count;
    // The table follows the unread word and the count, so entry 0 is at byte 8 and entry 3 at byte
    // 20. i must be below count, which is what the count check in ReadParticleChunkTable covers.
    uint32_t Offset(uint32_t i) const { return ReadU32(data + 8 + 4 * i); }
    // size bytes at the file offset `at` lie inside the chunk.
    bool Holds(uint64_t at, uint64_t size) const { return at >= start && FileRangeInside(length, at - start, size); }
};

// Fills the table that both loaders walk, and answers false with the refusal reported when the
// count cannot be accepted.
bool ReadParticleChunkTable(const WadView& file, const uint8_t* data, uint32_t length, const char* chunk,
                            const char* things, ParticleChunkTable& table)
{
    table.data = data;
    table.length = length;
    // With no file base the start is 0, and record offsets are then taken from the chunk's own
    // first byte.
    table.start = file.Base() ? file.OffsetOf(data) : 0;
    // Has to come before the next line: length is unsigned, so 3 - 4 would wrap to a huge size and
    // the count check would pass over the end.
    if (length < 4) return ChunkLoadRefused("The %s chunk is too short to hold its count", chunk);
    return ChunkOffsetCount(data + 4, length - 4, chunk, things, table.count);
}

// A record's name: offset 0 is none; any other must be a text inside the file.
bool ReadParticleAssetName(const WadView& file, const char* what, uint32_t index, uint32_t at, bool& hasName,
                           std::string& name)
{
    // Cleared first, so a record without a name succeeds with hasName false, which stays distinct
    // from a name that is an empty text.
    hasName = false;
    if (at == 0) return true;
    const char* text = file.Text(at);
    if (!text) return ChunkLoadRefused("%s %u: its name at offset %u lies outside the game file", what, index, at);
    hasName = true;
    name = text;
    return true;
}

// r is the start of the whole emitter record, not of its type part, so the offsets here carry on
// from the emitter's own fields, which end at byte 68.
void ReadParticleAssetType(const uint8_t* r, ParticleAssetType& t)
{
    t.sprite = ReadS32(r + 72);
    t.shape = ReadS32(r + 76);
    // The frame and the two lifetimes are stored as floats but kept as whole numbers: 3.9 becomes
    // 3, and values beyond the 32-bit range stop at its ends.
    t.frame = TruncSaturated32(ReadParticleF32(r + 80));
    t.animate = ReadS32(r + 84) != 0;
    t.stretch = ReadS32(r + 88) != 0;
    t.random = ReadS32(r + 92) != 0;
    // The record has no field for the mode; it has three colours, so the three-colour mode is set.
    t.colourMode = 2;
    for (int i = 0; i < 3; ++i) {
        t.colour[i] = ReadU32(r + 96 + 4 * i);
        // The top byte of the colour word is its alpha: 0x80FFFFFF gives 128 / 255, about 0.5. The
        // colour keeps all 32 bits.
        t.alpha[i] = double(t.colour[i] >> 24) / 255.0;
    }
    t.additive = ReadS32(r + 108) != 0;
    t.lifeMin = TruncSaturated32(ReadParticleF32(r + 112));
    t.lifeMax = TruncSaturated32(ReadParticleF32(r + 116));
    t.xscale = ReadParticleF32(r + 120);
    t.yscale = ReadParticleF32(r + 124);
    // The order of this list is the order in the file. Its 22 floats fill bytes 128 to 215, just
    // up to the next field at 216, so adding, dropping or moving an entry shifts each one after
    // it.
    float* const floats[] = {&t.sizeMinX,       &t.sizeMaxX,         &t.sizeMinY,        &t.sizeMaxY,
                             &t.sizeIncrX,      &t.sizeIncrY,        &t.sizeWiggleX,     &t.sizeWiggleY,
                             &t.speedMin,       &t.speedMax,         &t.speedIncr,       &t.speedWiggle,
                             &t.gravityAmount,  &t.gravityDirection, &t.directionMin,    &t.directionMax,
                             &t.directionIncr,  &t.directionWiggle,  &t.orientationMin,  &t.orientationMax,
                             &t.orientationIncr, &t.orientationWiggle};
    for (size_t i = 0; i < std::size(floats); ++i) *floats[i] = ReadParticleF32(r + 128 + 4 * i);
    t.orientationRelative = ReadS32(r + 216) != 0;
    t.deathType = ReadS32(r + 220);
    t.deathNumber = ReadS32(r + 224);
    t.stepType = ReadS32(r + 228);
    t.stepNumber = ReadS32(r + 232);
}

// The caller has already checked that all 236 bytes lie inside the chunk, so the name is the one
// thing that can refuse a record here.
bool ReadParticleEmitterRecord(const WadView& file, uint32_t index, const uint8_t* r, ParticleEmitterAsset& e)
{
    if (!ReadParticleAssetName(file, "Particle emitter", index, ReadU32(r), e.hasName, e.name)) return false;
    e.enabled = ReadS32(r + 4) != 0;
    e.mode = ReadS32(r + 8);
    e.number = ReadParticleF32(r + 12);
    e.relative = ReadS32(r + 16) != 0;
    e.delayMin = ReadParticleF32(r + 20);
    e.delayMax = ReadParticleF32(r + 24);
    e.delayUnit = ReadS32(r + 28);
    e.intervalMin = ReadParticleF32(r + 32);
    e.intervalMax = ReadParticleF32(r + 36);
    e.intervalUnit = ReadS32(r + 40);
    e.distribution = ReadS32(r + 44);
    e.shape = ReadS32(r + 48);
    // The region is stored as its centre and size.
    const float cx = ReadParticleF32(r + 52), cy = ReadParticleF32(r + 56);
    const float width = ReadParticleF32(r + 60), height = ReadParticleF32(r + 64);
    // A centre of 100 with a width of 40 gives 80 to 120. A negative width would give xmin above
    // xmax; nothing here swaps them.
    e.xmin = cx - width * 0.5f;
    e.xmax = cx + width * 0.5f;
    e.ymin = cy - height * 0.5f;
    e.ymax = cy + height * 0.5f;
    ReadParticleAssetType(r, e.type);
    return true;
}

} // namespace

// The descriptions are built in a local list and handed over after the last record is accepted, so
// a refused chunk leaves the current table as it was.
bool ParticleSystem_Emitters_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    const WadView file;
    ParticleChunkTable table;
    if (!ReadParticleChunkTable(file, data, length, "PSEM", "emitters", table)) return false;
    std::vector<std::unique_ptr<ParticleEmitterAsset>> descriptions(table.count);
    for (uint32_t i = 0; i < table.count; ++i) {
        const uint32_t at = table.Offset(i);
        // The slot stays null instead of being dropped, because systems refer to emitters by their
        // position in this table.
        if (at == 0) continue;
        if (!table.Holds(at, kEmitterRecordSize))
            return ChunkLoadRefused("Particle emitter %u: its record at offset %u lies outside the PSEM chunk", i, at);
        descriptions[i] = std::make_unique<ParticleEmitterAsset>();
        if (!ReadParticleEmitterRecord(file, i, data + (at - table.start), *descriptions[i])) return false;
    }
    // Must come before the loop below, which looks the descriptions up in the table that this call
    // puts in place.
    ParticleEmitterAssets_Replace(std::move(descriptions));
    // Each description's type exists from the load on, in record order:
    // the game's own type indices come first.
    for (int32_t i = 0; i < ParticleEmitterAsset_Count(); ++i)
        if (ParticleEmitterAsset* d = ParticleEmitterAsset_Get(i)) ParticleEmitterAsset_LiveType(d);
    return true;
}

bool ParticleSystems_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    const WadView file;
    ParticleChunkTable table;
    if (!ReadParticleChunkTable(file, data, length, "PSYS", "particle systems", table)) return false;
    std::vector<std::unique_ptr<ParticleSystemAsset>> assets(table.count);
    for (uint32_t i = 0; i < table.count; ++i) {
        const uint32_t at = table.Offset(i);
        if (at == 0) continue;
        if (!table.Holds(at, kSystemRecordSize))
            return ChunkLoadRefused("Particle system %u: its record at offset %u lies outside the PSYS chunk", i, at);
        const uint8_t* r = data + (at - table.start);
        const uint32_t emitters = ReadU32(r + 20);
        // The sums are done in 64 bits: 0x40000000 emitters times 4 would wrap to 0 in 32 bits and
        // pass the check. It also bounds the reserve below by the chunk's size.
        if (!table.Holds(uint64_t(at) + kSystemRecordSize, uint64_t(emitters) * 4))
            return ChunkLoadRefused("Particle system %u: its %u emitters run past the end of the PSYS chunk", i,
                                    emitters);
        auto asset = std::make_unique<ParticleSystemAsset>();
        if (!ReadParticleAssetName(file, "Particle system", i, ReadU32(r), asset->hasName, asset->name)) return false;
        // The slot number, with empty slots counted, so it agrees with the asset's place in the
        // table.
        asset->index = int32_t(i);
        asset->xorigin = ReadS32(r + 4);
        asset->yorigin = ReadS32(r + 8);
        asset->drawOrder = ReadS32(r + 12);
        asset->globalSpace = ReadS32(r + 16) != 0;
        asset->emitterIndices.reserve(emitters);
        // The indices are stored as they are; ParticleSystemAsset_MakeInstance and
        // ParticleSystemAsset_BurstInto skip those that have no description.
        for (uint32_t k = 0; k < emitters; ++k) asset->emitterIndices.push_back(ReadS32(r + kSystemRecordSize + 4 * k));
        assets[i] = std::move(asset);
    }
    ParticleSystemAssets_Replace(std::move(assets));
    return true;
}
