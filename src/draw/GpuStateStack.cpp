// The whole GPU state at once: saved and restored on the cache's stack,
// exchanged with game code as a ds_map, plus the scissor rectangle and the
// explicit flushes of the vertex batch and of the textures' GPU copies.
#include <cstring>

#include "3DFamilies.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsAsyncMap.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "debug/DebugCollectors.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/Texture.h"
#include "gfx/VertexBatch.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// Ties a ds_map key to a state number. The flag real tells that the 32-bit word holds the bits of
// a float; Decode and ReadWord must get the same flag, or the value would come back as a
// meaningless integer.
struct Key {
    const char* name;
    int item;
    bool real;
};

// Used in both directions, by F_GetState to write the map and by ApplyEntry to read it. Renaming a
// key would make maps that game code saved earlier lose that entry, since unknown keys are
// skipped.
constexpr Key kRenderKeys[] = {
    {"ztestenable", 1, false},      {"zwriteenable", 4, false},     {"alphatestenable", 5, false},
    {"srcblend", 6, false},         {"destblend", 7, false},        {"cullmode", 8, false},
    {"zfunc", 9, false},            {"alphatestref", 10, false},    {"alphatestfunc", 11, false},
    {"blendenable", 12, false},     {"fogenable", 13, false},       {"fogcolor", 15, false},
    {"fogstart", 17, true},         {"fogend", 18, true},           {"colorwriteenable", 24, false},
    {"stencilenable", 25, false},   {"stencilfail", 26, false},     {"stencilzfail", 27, false},
    {"stencilpass", 28, false},     {"stencilfunc", 29, false},     {"stencilref", 30, false},
    {"stencilreadmask", 31, false}, {"stencilwritemask", 32, false}, {"sepalphaenable", 33, false},
    {"srcblendalpha", 34, false},   {"destblendalpha", 35, false},
};

// "mipmip" is the minimum mip level's key, as saved maps carry it.
constexpr Key kSamplerKeys[] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"addressu", 2, false}, {"addressv", 3, false},
    {"mipfilter", 4, false}, {"mipmip", 5, true},     {"maxmip", 6, true},    {"mipbias", 7, true},
    {"maxaniso", 8, false},  {"mipenable", 9, false},
};

// Turns a cache word into a number for the map. For a float state the bits are copied, not
// converted: 0x3F800000 gives 1.0, where a plain cast would give 1065353216.
double Decode(uint32_t word, bool real)
{
    if (!real) return static_cast<double>(word);
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Reverse of Decode: 1.0 for a float state becomes the word 0x3F800000, and for an integer state 1
// stays 1.
uint32_t ReadWord(RValue* value, bool real)
{
    if (!real) return static_cast<uint32_t>(QXGetInt32(value, 0));
    const float f = QXGetFloat(value, 0);
    uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    return word;
}

// The stage after a sampler key, read as atoi does: an optional sign, then
// digits; none gives 0. Too many digits give a stage out of range.
int StageNumber(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long n = 0;
    // Digits are dropped once n reaches 1000000, so it never exceeds 9999999 and fits an int. The
    // loop still runs on to the end of the digits.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (n < 1000000) n = n * 10 + (*text - '0');
    return static_cast<int>(negative ? -n : n);
}

// Applies one key and value pair, entry[0] and entry[1]. Keys that are not strings or not known
// are skipped silently, so a map may hold other data as well.
void ApplyEntry(RValue* entry)
{
    if (entry[0].Kind() != VALUE_STRING || !entry[0].pRefString) return;
    const char* key = entry[0].pRefString->m_thing;
    if (!key) return;
    for (const Key& k : kRenderKeys) {
        if (std::strcmp(key, k.name) != 0) continue;
        g_States.SetRenderState(k.item, ReadWord(&entry[1], k.real));
        return;
    }
    for (const Key& k : kSamplerKeys) {
        const size_t n = std::strlen(k.name);
        // Only the start of the key is compared, as the stage number follows it: "addressu2"
        // matches "addressu" and leaves "2". This relies on no sampler name being the start of
        // another.
        if (std::strncmp(key, k.name, n) != 0) continue;
        const int stage = StageNumber(key + n);
        // The stage comes from game data, so it is checked before it reaches the cache.
        if (stage < 0 || stage >= kTextureStages) return;
        g_States.SetSamplerState(stage, k.item, ReadWord(&entry[1], k.real));
        return;
    }
}

void F_PushState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.SaveStates(); }

void F_PopState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.RestoreStates(false); }

void F_GetScissor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int* s = Graphics::GetScissorRect();
    QXObjectBase* object = JS_NewPlainStruct(&result);
    object->Add("x", static_cast<double>(s[0]), 0);
    object->Add("y", static_cast<double>(s[1]), 0);
    object->Add("w", static_cast<double>(s[2]), 0);
    object->Add("h", static_cast<double>(s[3]), 0);
}

void F_SetScissor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    // Vertices already batched must be drawn under the old rectangle, so the flush comes before
    // the change. It happens even when the arguments turn out to be unusable.
    Graphics::Flush();
    int32_t r[4];
    if (argc >= 1 && args[0].Kind() == VALUE_OBJECT) {
        QXObjectBase* object = QXGetStruct(args, 0);
        if (!object) return;
        static const char* const kMembers[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            RValue* member = object->FindValue(kMembers[i]);
            // A struct lacking one of the four members changes nothing, because the rectangle is
            // set only after all four were read.
            if (!member) return;
            r[i] = QXGetInt32(member, 0);
        }
    } else if (argc >= 4) {
        for (int i = 0; i < 4; ++i) r[i] = QXGetInt32(args, i);
    } else {
        // Neither a rectangle nor four numbers: nothing to set.
        return;
    }
    Graphics::ScissorRect(r[0], r[1], r[2], r[3]);
}

// Copies the listed states into a new ds_map and returns its index. The map is not released here,
// so game code has to destroy it.
void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Held from the search for a free index until the map is filled, so that the index cannot be
    // taken in between by other code using the same lock.
    DS_AutoMutex lock;
    const int index = FindFreeDsMapIndex();
    CDS_Map* map = GetDsMap(index);
    if (map) {
        for (const Key& k : kRenderKeys) map->Add(k.name, Decode(g_States.GetRenderState(k.item), k.real), nullptr);
        char key[32];
        for (const Key& k : kSamplerKeys)
            for (int stage = 0; stage < kTextureStages; ++stage) {
                // Builds one key per name and stage, such as "magfilter0", the form ApplyEntry
                // takes apart. The longest name has 9 characters, so 32 bytes leave ample room for
                // the number.
                std::snprintf(key, sizeof key, "%s%d", k.name, stage);
                map->Add(key, Decode(g_States.GetSamplerState(stage, k.item), k.real), nullptr);
            }
    }
    SetReal(&result, index);
}

// Applies the entries the map holds; a state whose key is absent keeps its present value, so a
// partial map is a valid way to change a few states.
void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC("gpu_set_state() - wrong number of arguments - should take ds_map");
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(QXGetInt32(args, 0));
    if (!map) return QXErrorC("gpu_set_state() - ds_map index is invalid");
    map->ForEach([](RValue* entry) { ApplyEntry(entry); });
}

void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Graphics::Flush();
    SetReal(&result, 0.0);
}

void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The batch goes first, so that vertices waiting to be drawn still find their textures in
    // place.
    Graphics::Flush();
    Graphics::TextureFlush(false);
    if (g_Header.debugServicesOn) Debug_AddTag(4, "Flushed all textures");
    SetReal(&result, 0.0);
}

} // namespace

void AddGpuStateStackFunctions()
{
    Function_Add("gpu_push_state", F_PushState, 0, true);
    Function_Add("gpu_pop_state", F_PopState, 0, true);
    Function_Add("gpu_get_scissor", F_GetScissor, 0, true);
    // Registered with -1 because it takes either one struct or four numbers; F_SetScissor sorts
    // them out itself.
    Function_Add("gpu_set_scissor", F_SetScissor, -1, true);
    Function_Add("gpu_get_state", F_GetState, 0, true);
    Function_Add("gpu_set_state", F_SetState, 1, true);
    Function_Add("draw_flush", F_DrawFlush, 0, true);
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0, true);
}
