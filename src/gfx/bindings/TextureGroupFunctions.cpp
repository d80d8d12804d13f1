// The texture and texture-group script functions: readiness, prefetching
// and flushing of textures or whole groups, group contents and status,
// loading and unloading on request, and the load mode.
#include "gfx/bindings/TextureGroupFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/RunSwitches.h"
#include "debug/GraphicsPerf.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Several functions here accept either a group name or a texture value, and this test picks the
// branch. The mask drops the top byte of kind before comparing.
bool IsString(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_STRING; }

// A group named by a string argument; logs format with the name when none.
int GroupArg(RValue* args, const char* missing)
{
    const char* name = QXGetString(args, 0);
    int index = -1;
    // A failed search returns -1, which callers either test or pass to TextureGroupInfo_Get and
    // stop on its null result. A null message keeps the failure silent.
    if (!TextureGroupInfo_Find(name, &index)) {
        if (missing) DebugConsoleOutput(missing, name);
        return -1;
    }
    return index;
}

// A texture argument: a number naming a slot, or (any other value but 0 and
// -1) a texture-page entry handed out earlier, whose texture it names. A
// value that is neither names no texture (-1), with a console line.
int TextureIdArg(RValue* args, const char* function)
{
    const int64_t value = QXGetPtrOrInt(args, 0);
    // With ten slots, 7 gives 7, -5 gives -1, and 5000 goes on to the texture-page lookup. 0 is
    // passed through even when the table is empty.
    if (value == 0 || value == -1 || value < GR_Texture_Count()) return value < 0 ? -1 : static_cast<int>(value);
    const QXTPageEntry* entry = TPE_FromValue(value, function);
    return entry ? entry->tp : -1;
}

// The debug overlay's texture-group window, and the overlay itself.
constexpr unsigned kTextureGroupOverlay = 0x80;
constexpr unsigned kTextureGroupOverlayWhole = 0x40000000;

// A texture counts as ready when its slot holds one of its own, not a borrowed one, with the
// resident flag set. The lookup does not load, so a script can poll this without causing the load
// it is waiting for.
bool Ready(int id)
{
    const RTexture* s = GR_Texture_Get_NoLoad(id);
    return s && s->texture && !s->borrowed && (s->texture->flags & kTexResident);
}

// Unlike Ready and FlushOne this goes through GR_Texture_Get rather than the lookup that does not
// load, since bringing the texture in is the purpose. Borrowed textures are left alone.
void Prefetch(int id)
{
    RTexture* s = GR_Texture_Get(id, false, true, false, true);
    if (s && s->texture && !s->borrowed) Graphics::PrefetchTexture(s->texture);
}

// Uses the lookup that does not load, as loading a texture just to flush it would be wasted work.
void FlushOne(int id)
{
    const RTexture* s = GR_Texture_Get_NoLoad(id);
    if (s && s->texture && !s->borrowed) Graphics::FlushTexture(s->texture);
}

// For a group name the answer is 1 only when each of its textures is ready, and the first that is
// not ends the loop with the 0 set at the top. A group without textures therefore counts as ready,
// while an unknown group gives 0 and a console line.
void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    if (IsString(&args[0])) {
        const int g = GroupArg(args, "texture_is_ready(): Texture group %s not found\n");
        const STextureGroupInfo* info = TextureGroupInfo_Get(g);
        if (!info) return;
        for (int i = 0; i < info->textureCount; ++i)
            if (!Ready(info->textures[i])) return;
        SetReal(&result, 1);
        return;
    }
    SetReal(&result, Ready(TextureIdArg(args, "texture_is_ready")) ? 1 : 0);
}

// The result is -1 whether or not anything was prefetched, so a script has to ask texture_is_ready
// to learn the outcome.
void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    if (IsString(&args[0])) {
        const int g = GroupArg(args, "texture_prefetch(): Texture group %s not found\n");
        const STextureGroupInfo* info = TextureGroupInfo_Get(g);
        if (!info) return;
        for (int i = 0; i < info->textureCount; ++i) Prefetch(info->textures[i]);
        // The group's recorded state is refreshed once, after the loop, so that it reflects what
        // the prefetches did. The single-texture path does the same for its one id.
        TextureGroupInfo_RefreshTextureState(g);
        return;
    }
    const int id = TextureIdArg(args, "texture_prefetch");
    Prefetch(id);
    GR_Refresh_Texture_Status(id);
}

// Takes a group name or a texture value, and the result is -1 either way.
void F_TextureFlush(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    // Queued vertices may still use the textures about to be flushed, so they are drawn first.
    Graphics::Flush();
    if (IsString(&args[0])) {
        const int g = GroupArg(args, "texture_flush(): Texture group %s not found\n");
        const STextureGroupInfo* info = TextureGroupInfo_Get(g);
        if (!info) return;
        // Load requests are aborted before the textures are flushed; a request still waiting could
        // otherwise bring a texture back afterwards.
        g_TextureLoadManager.AbortTextureGroupLoadRequests(g, true);
        for (int i = 0; i < info->textureCount; ++i) FlushOne(info->textures[i]);
        return;
    }
    const int id = TextureIdArg(args, "texture_flush");
    g_TextureLoadManager.AbortTextureLoadRequests(id, true);
    FlushOne(id);
}

// Which indexes four parallel tables: names, reference types, counts and item lists. They must
// keep the same order, and so must the template numbers in InitTextureFunctions, or a function
// would return one kind of resource under another's reference type.
template <int Which>
void F_TextureGroupGetList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const char* const kNames[] = {"texturegroup_get_textures", "texturegroup_get_sprites",
                                         "texturegroup_get_fonts", "texturegroup_get_tilesets"};
    // The first entry is unused, because textures are returned as pointer values rather than
    // references.
    static constexpr uint32_t kRefs[] = {0, 0x1000001, 0x1000006, 0x100000D};
    if (argc != 1) {
        QXError("%s() - needs the name of the texture group", kNames[Which]);
        return;
    }
    // The array is made before the group is looked up, so an unknown name gives an empty array,
    // without a console line since no message is passed.
    CreateArray(&result, 0);
    const STextureGroupInfo* g = TextureGroupInfo_Get(GroupArg(args, nullptr));
    if (!g) return;
    const int count[] = {g->textureCount, g->spriteCount, g->fontCount, g->tilesetCount};
    const int32_t* items[] = {g->textures, g->sprites, g->fonts, g->tilesets};
    for (int i = 0; i < count[Which]; ++i) {
        RValue v{};
        if (Which == 0) {
            // The slot number itself is stored as the pointer. Slot 5 becomes a pointer value of
            // 5, and texture functions that read a value with QXGetPtrOrInt can take it as an id
            // again.
            v.kind = VALUE_PTR;
            v.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(items[Which][i]));
        } else {
            SetRef(&v, kRefs[Which], items[Which][i]);
        }
        AddRValueToArray(&result, &v);
    }
}

// An empty array when no group is in use, so that game code can always
// take its length.
void F_TextureGroupGetNames(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CreateArray(&result, 0);
    for (int k = 0; k < TextureGroupInfo_Count(); ++k) {
        const STextureGroupInfo* g = TextureGroupInfo_Get(k);
        if (!g) continue;
        RValue name{};
        QXCreateString(&name, g->name);
        AddRValueToArray(&result, &name);
        // The string made in this turn is released here once it has been added, as the local name
        // would otherwise keep its hold on it.
        RELEASE_RValue(&name);
    }
}

// Gives 0 when the manager accepted the load and -1 otherwise; an argument that is not a string
// fails without a message.
void F_TextureGroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (argc < 1 || !IsString(&args[0])) return;
    const int g = GroupArg(args, "texturegroup_load(): Texture group \"%s\" not found\n");
    if (g < 0) return;
    // Prefetching is on unless the script passes a second argument that turns it off.
    const bool prefetch = argc < 2 || QXGetBool(args, 1);
    if (g_TextureLoadManager.LoadGroup(g, prefetch, g_TextureLoadManager.asyncLoad != 0)) SetReal(&result, 0);
}

// Gives 0 only when the group was found and UnloadGroup succeeded; otherwise the -1 set at the top
// stands.
void F_TextureGroupUnload(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    if (!IsString(&args[0])) return;
    const int g = GroupArg(args, "texturegroup_load(): Texture group %s not found\n");
    if (g >= 0 && g_TextureLoadManager.UnloadGroup(g)) SetReal(&result, 0);
}

// -1 stands for a wrong argument type, an unknown group and a status that cannot be determined
// alike. The last two also write a console line, which is how to tell them apart.
void F_TextureGroupGetStatus(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    if (!IsString(&args[0])) return;
    const int g = GroupArg(args, "texturegroup_load(): Texture group %s not found\n");
    if (g < 0) return;
    const int status = TextureGroupInfo_GetStatus(g);
    if (status == -1)
        DebugConsoleOutput("texturegroup_load(): Texture group %s status can't be determined\n", QXGetString(args, 0));
    SetReal(&result, status);
}

// Arguments left out keep their current settings, so calling with one argument changes the load
// mode and leaves debug mode and the placeholder sprite alone.
void F_TextureGroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (argc < 1) return;
    // The sense is inverted: true from the script stores 0 in autoLoad, and false stores 1.
    g_TextureLoadManager.autoLoad = QXGetBool(args, 0) ? 0 : 1;
    if (argc >= 2) {
        g_TextureLoadManager.debugMode = QXGetBool(args, 1) ? 1 : 0;
        // Switching on shows both the window and the overlay around it. Switching off clears just
        // the window's bit, so the overlay stays up with whatever else it shows.
        if (g_TextureLoadManager.debugMode)
            GraphicsPerf::ms_DisplayFlags |= kTextureGroupOverlay | kTextureGroupOverlayWhole;
        else
            GraphicsPerf::ms_DisplayFlags &= ~kTextureGroupOverlay;
    }
    if (argc >= 3) {
        const int sprite = QXGetInt32(args, 2);
        // The sprite is checked before it is stored; one that does not exist puts the placeholder
        // back to -1, the default.
        if (TextureLoad_SpriteExists(sprite)) {
            g_TextureLoadManager.placeholderSprite = sprite;
        } else {
            DebugConsoleOutput("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                               sprite);
            g_TextureLoadManager.placeholderSprite = -1;
        }
    }
}

void F_TextureGroupExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The type test comes first, so the name is read only from a string and other values give
    // false. The null tells the search that the index is not wanted.
    SetBool(&result, IsString(&args[0]) && TextureGroupInfo_Find(QXGetString(args, 0), nullptr));
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_TextureDebugLevel = QXGetInt32(args, 0);
    SetReal(&result, -1);
}

} // namespace

// The template numbers 0 to 3 must follow the table order inside F_TextureGroupGetList. The two
// functions with optional arguments are registered with -1 and look at argc themselves.
void InitTextureFunctions()
{
    Function_Add("texture_is_ready", F_TextureIsReady, 1, true);
    Function_Add("texture_prefetch", F_TexturePrefetch, 1, true);
    Function_Add("texture_flush", F_TextureFlush, 1, true);
    Function_Add("texturegroup_get_textures", F_TextureGroupGetList<0>, 1, true);
    Function_Add("texturegroup_get_sprites", F_TextureGroupGetList<1>, 1, true);
    Function_Add("texturegroup_get_fonts", F_TextureGroupGetList<2>, 1, true);
    Function_Add("texturegroup_get_tilesets", F_TextureGroupGetList<3>, 1, true);
    Function_Add("texturegroup_get_names", F_TextureGroupGetNames, 0, true);
    Function_Add("texturegroup_load", F_TextureGroupLoad, -1, true);
    Function_Add("texturegroup_unload", F_TextureGroupUnload, 1, true);
    Function_Add("texturegroup_get_status", F_TextureGroupGetStatus, 1, true);
    Function_Add("texturegroup_set_mode", F_TextureGroupSetMode, -1, true);
    Function_Add("texturegroup_exists", F_TextureGroupExists, 1, true);
    Function_Add("texture_debug_messages", F_TextureDebugMessages, 1, true);
}
