// The fuzz entries: each passes its bytes to the runtime's entry point for
// that input. Everything an entry makes (containers, buffers, files, fonts)
// is released before it returns, and a full collection (after each input,
// or each few in a libFuzzer run) frees the script values it dropped, so a
// leak or a slot left behind shows as growth.
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzDebug.h"
#include "fuzz/FuzzNet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/front/AudioFront.h"
#include "audio/front/AudioGroupFiles.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/stream/StreamHost.h"
#include "audio/stream/VorbisStream.h"
#include "audio/stream/WavFileStream.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/Error.h"
#include "core/FilePrePends.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/ProcessExit.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/WorkingDirectory.h"
#include "data/BufferTable.h"
#include "fuzz/FuzzHttp.h"
#include "gamedata/description/Description.h"
#include "gfx/ImageDecode.h"
#include "harness/GameHarness.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/Instance.h"
#include "platform/Gamepads.h"
#include "platform/InputSink.h"
#include "platform/ExtensionBinding.h"
#include "platform/Extensions.h"
#include "platform/PlatformModule.h"
#include "platform/RawInputFile.h"
#include "data/DsAsyncMapEvents.h"
#include <zlib.h>
#include "object/ObjectTable.h"
#include "room/GameSave.h"
#include "runner/ErrorReport.h"
#include "runner/GameData.h"
#include "runner/GameOptions.h"
#include "runner/ModuleHooks.h"
#include "runner/Startup.h"
#include "sprite/FontFreeType.h"
#include "gfx/TexturePage.h"
#include "sprite/SpriteChunkView.h"
#include "sprite/SpriteModule.h"
#include "sprite/skeleton/AnimationState.h"
#include "sprite/skeleton/SkeletonBounds.h"
#include "sprite/skeleton/SkeletonClipping.h"
#include "sprite/skeleton/SkeletonJson.h"
#include "vm/BuiltinCall.h"
#include "vm/FunctionRegistrars.h"
#include "ui/FlexPanel.h"
#include "ui/FlexPanelStruct.h"
#include "ui/UILayers.h"
#include "room/Layer.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/FunctionTable.h"
#include "core/VariableSlots.h"

namespace solvane::fuzz {

namespace fs = std::filesystem;

namespace {

// The scratch bundle and save area, made once per process.
std::string g_root;
std::string g_games;

// The built-in families the entries call, registered again when a game's
// end has cleared the table.
int FindBuiltin(const char* name)
{
    int index = Function_Find(name);
    if (index < 0) {
        InitFileFunctions();
        InitDataStructuresFunctions();
        InitBufferFunctions();
        InitYogaFunctions();
        index = Function_Find(name);
    }
    if (index < 0) {
        fprintf(stderr, "fuzz: %s is not registered\n", name);
        abort();
    }
    return index;
}

RValue Text(const std::string& text)
{
    RValue v;
    v.pRefString = RefString_Create(text.c_str());
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// Calls the built-in as compiled code does; a script error it raises is a
// refusal, not a fault. The caller owns the result.
RValue Call(const char* name, std::vector<RValue> args)
{
    const int index = FindBuiltin(name);
    RFunction* function = &g_pFunctions[index];
    RValue result;
    SetUndefined(&result);
    try {
        CurrentFunction running(function);
        RunBuiltin(function->f_routine, function->f_argnumb, result, nullptr, nullptr, int(args.size()), args.data());
    } catch (const QXQBLException&) {
        RELEASE_RValue(&result);
        SetUndefined(&result);
    }
    for (RValue& v : args) RELEASE_RValue(&v);
    return result;
}

// A handle a create or load answered (a reference, or a number from the
// older calls), as a value to pass back; kind undefined when it failed.
RValue CallHandle(const char* name, std::vector<RValue> args)
{
    RValue r = Call(name, std::move(args));
    const double number = r.Kind() == VALUE_REAL    ? r.val
                          : r.Kind() == VALUE_INT32 ? double(r.v32)
                          : r.Kind() == VALUE_INT64 ? double(r.v64)
                                                    : -1.0;
    // A failed create answers a reference of index -1, as older calls -1.
    if ((r.Kind() == VALUE_REF && int32_t(r.v64 & 0xFFFFFFFF) >= 0) || number >= 0) return r;
    RELEASE_RValue(&r);
    SetUndefined(&r);
    return r;
}

bool Valid(const RValue& handle) { return handle.Kind() != VALUE_UNDEFINED; }

void CallAndRelease(const char* name, std::vector<RValue> args)
{
    RValue r = Call(name, std::move(args));
    RELEASE_RValue(&r);
}

// Text inputs end at their first zero byte, as a script string does.
std::string AsText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

// The bytes as the whole of the file at path. Plain calls: a stream's
// buffers cost more than the write itself at thousands of inputs a second.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += size_t(n);
    }
    close(fd);
}

// The bytes as a file of the scratch save area.
void WriteSaveFile(const char* name, const uint8_t* data, size_t size)
{
    WriteWholeFile(g_root + "save/" + name, data, size);
}

void GameFile(const uint8_t* data, size_t size)
{
    harness::RunOptions options;
    options.frames = 1;
    options.codeMayBeRefused = true;  // damaged files
    harness::RunGameBytes(std::vector<uint8_t>(data, data + size), options);
}

// A game data file read as a start reads it, with no window, sound device
// or frame (a whole start, as GameFile runs, spends most of its time
// setting up the graphics): the first pass (header, strings, code table,
// extensions), the second (every chunk, then the code check), and the
// clean-up a game's end runs.
void GameFileRead(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return;
    MarkMainThread();
    // The runner's own copy, which the end frees, in place of the areas'.
    pWorkingDirectory = nullptr;
    SetWorkingDirectory((g_games + "game.ios").c_str());
    Init();
    // The runner frees the file's image at the end, as the one it read.
    auto* image = static_cast<uint8_t*>(MemoryManager::Alloc(size ? size : 1, __FILE__, __LINE__, false));
    if (size) std::memcpy(image, data, size);
    g_pWADBaseAddress = image;
    g_WADLength = uint32_t(size);
    try {
        try {
            GetResolution(g_pWADBaseAddress, g_WADLength);
            RunnerLoadWad();
        } catch (const QXQBLException& e) {
            QXCatchQBLException(e);
        }
    } catch (const RunnerProcessExit&) {
    }
    Quit();
    FINALIZE_Run_Global();
}

// The packed game with the bytes appended as a chunk tagged tag, whose
// offsets count from the file's start; empty when the bytes cannot be a
// chunk.
std::vector<uint8_t> WithChunkAtTheEnd(const char* tag, const std::vector<uint8_t>& base, const uint8_t* data,
                                       size_t size)
{
    if (base.size() < 8 || size > 0xFFFFFF) return {};
    std::vector<uint8_t> game = base;
    const uint32_t length = uint32_t(size);
    const uint8_t header[8] = {uint8_t(tag[0]),      uint8_t(tag[1]),       uint8_t(tag[2]),       uint8_t(tag[3]),
                               uint8_t(length),      uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    game.insert(game.end(), header, header + 8);
    game.insert(game.end(), data, data + size);
    const uint32_t form = uint32_t(game.size() - 8);
    for (int i = 0; i < 4; ++i) game[size_t(4 + i)] = uint8_t(form >> (8 * i));
    return game;
}

// The bytes as the "EXTN" chunk at the end of a small game, read as the
// game file's load reads it (no game runs: a start per input is far too
// slow): its packages read and bound, looked up by name and id, their
// options listed, then unbound and forgotten.
void ExtensionChunk(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> base =
        gamedata::PackDescription("header { version 17; room_order 0 }\nrooms { room \"only\" { } }\n", "<extn>")
            .bytes;
    std::vector<uint8_t> file = WithChunkAtTheEnd("EXTN", base, data, size);
    if (file.empty()) return;
    // The reader finds its records in the loaded file, as the load left it.
    g_pWADBaseAddress = file.data();
    g_WADLength = uint32_t(file.size());
    const uint8_t* chunk = file.data() + base.size() + 8;
    Extension_Load(chunk, uint32_t(size), file.data());
    Extension_PrePrepare();
    for (size_t p = 0; p < g_ExtensionPackages.size() && p < 8; ++p) {
        const CExtensionPackage* package = g_ExtensionPackages[p].get();
        if (!package) continue;
        Extension_FindName(package->name.c_str());
        RValue value;
        for (void (*list)(int32_t, RValue*) : {Extension_GetVersion, Extension_Option_GetCount,
                                               Extension_Option_GetNames, Extension_Option_GetOptions}) {
            SetUndefined(&value);
            list(int32_t(p), &value);
            RELEASE_RValue(&value);
        }
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& function : file.functions) {
                Extension_Function_GetName(Extension_FunctionIdForCall(function.name.c_str()));
                SetUndefined(&value);
                Extension_Option_GetValue(int32_t(p), function.name.c_str(), &value);
                RELEASE_RValue(&value);
            }
    }
    Extension_Unbind();
    Extension_Free();
    g_pWADBaseAddress = nullptr;
    g_WADLength = 0;
}

// Flex-panel handles are never reused within a game, so the handle table,
// and the array of measure methods beside it that every full collection
// walks, grow with each node an input makes: over a long run the rate fell
// with the walk. Once the inputs have freed every node they made, the table
// is ended as a game's end ends it and handles count from 0 again; a node
// left behind keeps it (and its growth) as a leak shows.
void EndFlexPanelTableWhenEmpty()
{
    if (g_flexpanelCount < 256) return;
    for (int32_t h = 0; h < g_flexpanelCount; ++h)
        if (g_flexpanelArray[h]) return;
    FINALIZE_Yoga();
}

// The bytes as the "UILR" chunk at the end of a small game with a sprite,
// a font and an object for its elements to name, read as the game file's
// load reads it (no game runs): the layers are checked and built, the two
// the seeds name are laid out in both spaces, and all are freed.
void UILayerChunk(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> base = gamedata::PackDescription(UILayerFuzzGame(), "<uilr>").bytes;
    const std::vector<uint8_t> file = WithChunkAtTheEnd("UILR", base, data, size);
    if (file.empty()) return;
    if (UILayers_Load(file.data() + base.size() + 8, uint32_t(size), file.data()))
        for (const char* name : {"hud", "world"})
            if (qb::uilayer::UILayer* layer = UILayers_Get_By_Name(name))
                for (const int32_t space : {kLayerTypeUIGui, kLayerTypeUIView})
                    layer->layout(tagQXRECT{0, 0, 300, 200}, space);
    UILayers_Clear();
    EndFlexPanelTableWhenEmpty();
}

// A game file's sprite chunk read into the sprite table (vector data
// included), then the table emptied.
void SpriteChunk(const uint8_t* data, size_t size)
{
    SpriteChunkView view;
    view.base = data;
    view.fileLength = size;
    for (uint64_t at = 8; at + 8 <= size;) {
        const uint32_t length = uint32_t(data[at + 4]) | uint32_t(data[at + 5]) << 8 | uint32_t(data[at + 6]) << 16 |
                                uint32_t(data[at + 7]) << 24;
        if (std::memcmp(data + at, "SPRT", 4) == 0) {
            view.chunkBegin = at + 8;
            view.chunkEnd = std::min<uint64_t>(at + 8 + uint64_t(length), size);
            break;
        }
        at += 8 + uint64_t(length);
    }
    if (view.chunkEnd == 0) return;
    Sprite_Init();
    Sprite_LoadChunk(view);
    Sprite_Init();
    // SWF data makes textures of its bitmaps and gradients: none stays.
    GR_Texture_End();
}

// The largest GIF screen, in pixels, a fuzz run decodes (unset: no
// bound). A screen of some 100 million pixels is legal and a few dozen
// bytes ask for it, but clearing it takes most of a second under the
// sanitizers, and such mutants crowd out the rest; scripts/fuzz.sh sets
// 2^24. The replay of kept inputs decodes every screen.
int64_t MaxGifPixels()
{
    static const int64_t most = [] {
        const char* text = getenv("SOLVANE_FUZZ_MAX_GIF_PIXELS");
        return text && *text ? std::strtoll(text, nullptr, 10) : INT64_MAX;
    }();
    return most;
}

void Image(const uint8_t* data, size_t size)
{
    const uint32_t length = uint32_t(size);
    int width = 0, height = 0, format = 0, mips = 0, blockW = 0, blockH = 0;
    switch (IdentifyImageFile(data, length)) {
    case ImageFileFormat::PNG:
        ReadPNGFileHeader(data, length, &width, &height, false);
        if (ReadPNGFile(data, length, &width, &height, false)) FreePNGFile();
        break;
    case ImageFileFormat::QOIF:
        ReadQOIFFileHeader(data, length, &width, &height, false);
        if (uint32_t* p = ReadQOIFFile(data, length, &width, &height, false)) FreeQOIFFile(p);
        break;
    case ImageFileFormat::GIF:
        ReadGIFFileHeader(data, length, &width, &height, false);
        if (int64_t(width) * height > MaxGifPixels()) break;
        if (uint32_t* p = ReadGIFFile(data, length, &width, &height, false, true)) FreeGIFFile(p);
        break;
    case ImageFileFormat::JPEG:
        ReadJPEGFileHeader(data, length, &width, &height, false);
        if (uint32_t* p = ReadJPEGFile(data, length, &width, &height, false)) FreeJPEGFile(p);
        break;
    case ImageFileFormat::DDS:
        ReadDDSFileHeader(data, length, &width, &height, &mips, &format, false, &blockW, &blockH);
        if (void* p = ReadDDSFile(data, length, &width, &height, false)) FreeDDSFile(p);
        break;
    case ImageFileFormat::ASTC: ReadASTCFileHeader(data, length, &width, &height, &format); break;
    case ImageFileFormat::RAW: ReadRAWFileHeader(data, length, &width, &height, &format); break;
    case ImageFileFormat::PVR: ReadPVRFileHeader(data, length, &width, &height, &format); break;
    case ImageFileFormat::Unknown: break;
    }
}

// The cache page side the font entry renders for: far smaller than a
// game's, so that a glyph too large for distance fields, or measured and not
// rendered, is met at a size that costs little to render and copy (at a
// game's page the larger glyphs took most of the run's time filling
// megabytes, and making distance fields of glyphs up to a quarter of a game's
// page still took most of it). The ordinary glyphs of 12 points still fit.
constexpr int kFontPageSide = 64;

// A font file as font_add opens it: the face, its character map, kerning,
// metrics, and a few glyphs rendered plain, monochrome and as distance fields.

void FontFile(const uint8_t* data, size_t size)
{
    if (!FreeType_Library()) FreeType_Init();
    FT_Face face = FreeType_OpenFace(data, uint32_t(size), 12.0f, "fuzz.ttf");
    if (!face) return;
    const FreeTypeCharMap map = FreeType_CharMap(face);
    FreeType_KerningPairs(face, map.codes, 0, 255);
    FreeType_LineHeight(face);
    FreeType_MaxAdvance(face);
    size_t rendered = 0;
    for (const uint32_t code : map.codes) {
        FreeTypeMetrics metrics;
        FreeType_Metrics(face, code, metrics);
        FreeType_Advance(face, code);
        if (rendered >= 4) continue;
        for (const auto& [antialias, sdf] : {std::pair{3, false}, {0, false}, {3, true}}) {
            const FreeTypeRendered r = FreeType_Render(face, code, antialias, sdf, kFontPageSide);
            if (!r.rendered || r.width <= 0 || r.rows <= 0 || int64_t(r.width) * r.rows > (1 << 22)) continue;
            // Not cleared first: nothing reads the pixels back.
            std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(r.width) * size_t(r.rows) * 4]);
            FreeType_CopyRendered(face, r.rows, r.width, pixels.get(), r.width * 4);
        }
        ++rendered;
    }
    FreeType_CloseFace(face);
}

void Ini(const uint8_t* data, size_t size)
{
    CallAndRelease("ini_open_from_string", {Text(AsText(data, size))});
    CallAndRelease("ini_read_string", {Text("a"), Text("b"), Text("")});
    CallAndRelease("ini_write_real", {Text("a"), Text("c"), Number(1)});
    CallAndRelease("ini_close", {});
}

void Json(const uint8_t* data, size_t size)
{
    const std::string text = AsText(data, size);
    CallAndRelease("json_parse", {Text(text)});
    const RValue map = CallHandle("json_decode", {Text(text)});
    if (Valid(map)) CallAndRelease("ds_map_destroy", {map});
}

// A skeleton file read against a small atlas holding every region name the
// seeds use; data that reads is posed through its animations (mixed), its
// bounds updated and every slot's vertices computed and clipped.
void SkeletonJson(const uint8_t* data, size_t size)
{
    static const char kAtlas[] = "page.png\nsize: 64, 64\nhead\nbounds: 0, 0, 8, 8\narm\nbounds: 8, 0, 8, 8\nrotate: 90\n"
                                 "body\nbounds: 0, 8, 16, 16\noffsets: 1, 1, 18, 18\nleg\nbounds: 16, 8, 8, 16\n";
    spAtlas* atlas = spAtlas_create(kAtlas, int(sizeof kAtlas - 1), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* skeletonData = spSkeletonJson_readSkeletonDataWithLength(
        json, reinterpret_cast<const char*>(data), int(size > 1u << 24 ? 1u << 24 : size));
    if (skeletonData) {
        spSkeleton* skeleton = spSkeleton_create(skeletonData);
        spAnimationStateData* stateData = spAnimationStateData_create(skeletonData);
        spAnimationState* state = spAnimationState_create(stateData);
        spSkeletonBounds* bounds = spSkeletonBounds_create();
        spSkeletonClipping* clipper = spSkeletonClipping_create();
        std::vector<float> vertices;
        for (size_t a = 0; a < skeletonData->animations.size() && a < 4; ++a) {
            spAnimationStateData_setMix(stateData, skeletonData->animations[a ? a - 1 : 0], skeletonData->animations[a], 0.1f);
            spAnimationState_setAnimation(state, int(a % 2), skeletonData->animations[a], 1);
            for (int step = 0; step < 4; ++step) {
                spAnimationState_update(state, 0.07f);
                spAnimationState_apply(state, skeleton);
                spSkeleton_updateWorldTransform(skeleton);
                spSkeletonBounds_update(bounds, skeleton, 1);
                spSkeletonBounds_containsPoint(bounds, 1, 2);
                spSkeletonBounds_intersectsSegment(bounds, -5, -5, 5, 5);
                for (spSlot* slot : skeleton->drawOrder) {
                    spAttachment* attachment = slot->attachment;
                    if (!attachment) continue;
                    if (attachment->type == SP_ATTACHMENT_CLIPPING)
                        spSkeletonClipping_clipStart(clipper, slot, static_cast<spClippingAttachment*>(attachment));
                    if (attachment->type == SP_ATTACHMENT_REGION) {
                        vertices.resize(8);
                        spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(attachment), slot,
                                                                vertices.data(), 0, 2);
                        static unsigned short quad[6] = {0, 1, 2, 2, 3, 0};
                        if (spSkeletonClipping_isClipping(clipper))
                            spSkeletonClipping_clipTriangles(clipper, vertices.data(), 8, quad, 6,
                                                             static_cast<spRegionAttachment*>(attachment)->uvs, 2);
                    } else if (auto* v = dynamic_cast<spVertexAttachment*>(attachment)) {
                        vertices.resize(size_t(v->worldVerticesLength));
                        spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, vertices.data(), 0, 2);
                        auto* mesh = dynamic_cast<spMeshAttachment*>(attachment);
                        if (mesh && spSkeletonClipping_isClipping(clipper))
                            spSkeletonClipping_clipTriangles(clipper, vertices.data(), v->worldVerticesLength,
                                                             mesh->triangles.data(), int(mesh->triangles.size()),
                                                             mesh->uvs.data(), 2);
                    }
                    spSkeletonClipping_clipEnd(clipper, slot);
                }
                spSkeletonClipping_clipEnd2(clipper);
            }
        }
        spAnimationState_setEmptyAnimation(state, 0, 0.1f);
        spAnimationState_update(state, 0.2f);
        spAnimationState_apply(state, skeleton);
        spSkeletonClipping_dispose(clipper);
        spSkeletonBounds_dispose(bounds);
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(skeletonData);
    }
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}

// Atlas text: parsed, every region looked up by name, then disposed.
void SkeletonAtlas(const uint8_t* data, size_t size)
{
    spAtlas* atlas = spAtlas_create(reinterpret_cast<const char*>(data), int(size > 1u << 24 ? 1u << 24 : size), "", nullptr);
    if (!atlas) return;
    for (spAtlasRegion* region : atlas->regions) spAtlas_findRegion(atlas, region->name.c_str());
    spAtlas_dispose(atlas);
}

// A flexpanel description applied to a new node, which is then written
// back, laid out and deleted with its subtree.
void FlexPanelJson(const uint8_t* data, size_t size)
{
    RValue node = CallHandle("flexpanel_create_node", {});
    if (node.Kind() != VALUE_REF) return;
    RValue text = Text(AsText(data, size));
    try {
        FLEXPANEL_Handle_Struct(FLEXPANEL_Node(int32_t(node.v64 & 0xFFFFFFFF)), &text);
    } catch (const QXQBLException&) {
    }
    RELEASE_RValue(&text);
    CallAndRelease("flexpanel_node_get_struct", {node});
    CallAndRelease("flexpanel_calculate_layout", {node, Number(300), Number(200), Number(1)});
    CallAndRelease("flexpanel_delete_node", {node, Number(1)});
    EndFlexPanelTableWhenEmpty();
}

void Csv(const uint8_t* data, size_t size)
{
    WriteSaveFile("fuzz.csv", data, size);
    const RValue grid = CallHandle("load_csv", {Text("fuzz.csv")});
    if (Valid(grid)) CallAndRelease("ds_grid_destroy", {grid});
}

void Zip(const uint8_t* data, size_t size)
{
    WriteSaveFile("fuzz.zip", data, size);
    CallAndRelease("zip_unzip", {Text("fuzz.zip"), Text("unzipped/")});
    std::error_code ignored;
    fs::remove_all(g_root + "save/unzipped", ignored);
}

void BufferFile(const uint8_t* data, size_t size)
{
    WriteSaveFile("fuzz.bin", data, size);
    const RValue buffer = CallHandle("buffer_load", {Text("fuzz.bin")});
    if (!Valid(buffer)) return;
    // A loaded buffer is read as games read theirs: strings and a
    // decompression of the whole.
    CallAndRelease("buffer_read", {buffer, Number(11)});
    const RValue inflated = CallHandle("buffer_decompress", {buffer});
    if (Valid(inflated)) CallAndRelease("buffer_delete", {inflated});
    CallAndRelease("buffer_delete", {buffer});
}

void SavedGame(const uint8_t* data, size_t size)
{
    // Written as buffer_load fills a buffer: the bytes are its used size.
    const int32_t index = CreateBuffer(int32_t(size ? size : 1), eBuffer_Format_Grow, 1);
    if (index < 0) return;
    if (size) Buffer_Write_Array(index, data, int32_t(size));
    GetIBuffer(index)->Seek(eBuffer_Start, 0);
    Command_LoadGame(index);
    GameSave_Reset();
    FreeIBuffer(index);
}

// A rollback game state's instance section, read as a load reads it: the
// whole-section check, then the records into detached instances; and the
// same bytes as one preference value. The first byte gives the id list's
// count (0: no id list). Objects 0 to 2 exist.
void RollbackState(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    if (!instanceVarLookup) Code_Variable_Init(0, 64, 0);
    while (g_ObjectNumber < 3) Object_Add();
    const int idCount = int(data[0]) - 1;
    const uint8_t* section = data + 1;
    const size_t length = size - 1;
    try {
        Rollback::StateReader check(section, length);
        const std::string problem = Rollback::CheckInstanceSection(check, idCount, Object_Exists);
        if (problem.empty()) {
            std::vector<CInstance*> copies;
            Rollback::StateReader in(section, length);
            Rollback::DeserializeInstances(in, copies);
            for (CInstance* copy : copies) delete copy;
        }
    } catch (const QXQBLException&) {
    }
    try {
        RValue value;
        Rollback::DecodeValue(section, length, &value);
        RELEASE_RValue(&value);
    } catch (const QXQBLException&) {
    }
}

// The first byte picks the container; the rest is its text.
void DsRead(const uint8_t* data, size_t size)
{
    static const char* const kinds[] = {"list", "map", "grid", "stack", "queue", "priority"};
    if (size == 0) return;
    const std::string kind = kinds[data[0] % 6];
    const std::string text = AsText(data + 1, size - 1);
    const std::string create = "ds_" + kind + "_create";
    const RValue handle = kind == "grid" ? CallHandle(create.c_str(), {Number(1), Number(1)})
                                         : CallHandle(create.c_str(), {});
    if (!Valid(handle)) return;
    CallAndRelease(("ds_" + kind + "_read").c_str(), {handle, Text(text)});
    CallAndRelease(("ds_" + kind + "_write").c_str(), {handle});
    CallAndRelease(("ds_" + kind + "_destroy").c_str(), {handle});
}

// A stream as a decoding task drives it: buffer after buffer (bounded, so
// a long sound does not stall the run), a seek, a short loop section, and
// the close.
void DecodeSome(qxal::CompressedAudioStream& stream)
{
    using State = qxal::CompressedAudioStream;
    std::vector<uint8_t> memory(4096);
    auto read = [&](int buffers) {
        for (int i = 0; i < buffers && stream.GetState() == State::Decoding; ++i) {
            qxal::DecodingBuffer buffer(memory.data(), int64_t(memory.size()), 1);
            stream.Read(buffer);
        }
    };
    read(16);
    if (stream.IsOpen()) {
        stream.TimeSeek(0.01);
        read(2);
        stream.SetLoopState(true);
        stream.SetLoopStart(0.001);
        stream.SetLoopEnd(0.002);
        stream.TimeSeek(0.0);
        read(4);
    }
    if (stream.IsOpen()) stream.CloseWithSuccess();
}

// A file layer over the input's bytes, with stdio's answers (short reads,
// seeks past the end allowed, none before the start). The WAV stream seeks
// and reads per buffer: through stdio, each open's buffer and the system
// calls cost more than the reading itself.
struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t at;
};
const uint8_t* g_memoryFileData = nullptr;
size_t g_memoryFileSize = 0;

void MemoryFileOpen(const char*, void* context, qxal::StreamFileLoaded onLoad, qxal::StreamFileFailed)
{
    onLoad(new MemoryFile{g_memoryFileData, g_memoryFileSize, 0}, context);
}

int MemoryFileClose(qxal::StreamFile file)
{
    delete static_cast<MemoryFile*>(file);
    return 0;
}

size_t MemoryFileRead(void* buffer, size_t size, size_t count, qxal::StreamFile file)
{
    auto* f = static_cast<MemoryFile*>(file);
    if (size == 0 || count == 0 || f->at >= f->size) return 0;
    const size_t bytes = std::min(f->size - f->at, size * count);
    std::memcpy(buffer, f->data + f->at, bytes);
    f->at += bytes;
    return bytes / size;
}

int MemoryFileSeek(qxal::StreamFile file, int64_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(file);
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->at) : int64_t(f->size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if ((offset < 0 && from + offset < 0) || (offset > 0 && from > INT64_MAX - offset)) return -1;
    f->at = size_t(from + offset);
    return 0;
}

int64_t MemoryFileTell(qxal::StreamFile file) { return int64_t(static_cast<MemoryFile*>(file)->at); }

// A streamed WAV file: its header peeked, then played; its reads go to the
// bytes in memory, every other part of the stream layer as it was.
void WavFile(const uint8_t* data, size_t size)
{
    const qxal::StreamHost saved = qxal::StreamHost_Get();
    qxal::StreamHost memory = saved;
    memory.open = MemoryFileOpen;
    memory.close = MemoryFileClose;
    memory.read = MemoryFileRead;
    memory.seek = MemoryFileSeek;
    memory.tell = MemoryFileTell;
    g_memoryFileData = data;
    g_memoryFileSize = size;
    qxal::StreamHost_Install(&memory);
    {
        qxal::AssetMetadata metadata;
        qxal::WavFileStream::PeekMetadata("fuzz.wav", &metadata);
        qxal::WavFileStream stream("fuzz.wav");
        stream.Open();
        DecodeSome(stream);
    }
    qxal::StreamHost_Install(&saved);
}

// An Ogg Vorbis sound held in memory: peeked, decoded whole as a sound
// loaded with the game is, and played as a stream.
// Ogg's page checksum (polynomial 0x04c11db7, not reflected, no final xor),
// taken with the page's own checksum field read as zero.
uint32_t OggPageChecksum(const uint8_t* page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Writes the right checksum into every whole page of the bytes. A mutated
// page otherwise fails its checksum and the decoder skips it, so the
// mutations would never reach the decoding past the container.
void RepairOggChecksums(std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        uint8_t* page = bytes.data() + at;
        if (std::memcmp(page, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t segments = page[26];
        size_t length = 27 + segments;
        if (at + length > bytes.size()) break;
        for (size_t i = 0; i < segments; ++i) length += page[27 + i];
        if (at + length > bytes.size()) break;
        const uint32_t crc = OggPageChecksum(page, length);
        for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
        at += length;
    }
}

// The sound as it is (peeked and decoded whole), then with its page
// checksums made right (also streamed, seeked and looped).
void OggVorbis(const uint8_t* input, size_t size)
{
    const uint32_t length = uint32_t(size);
    std::vector<uint8_t> repaired(input, input + size);
    RepairOggChecksums(repaired);
    if (!std::equal(repaired.begin(), repaired.end(), input)) {
        qxal::AssetMetadata asIs;
        qxal::VorbisMemoryStream::PeekMetadata(input, length, asIs);
        if (std::unique_ptr<qxal::DecodingBuffer> whole = qxal::VorbisMemoryStream::DecodeStream(input, length))
            qxal::StreamHost_Get().free(whole->GetData());
    }
    const uint8_t* data = repaired.empty() ? input : repaired.data();
    qxal::AssetMetadata metadata;
    qxal::VorbisMemoryStream::PeekMetadata(data, length, metadata);
    if (std::unique_ptr<qxal::DecodingBuffer> whole = qxal::VorbisMemoryStream::DecodeStream(data, length))
        qxal::StreamHost_Get().free(whole->GetData());
    qxal::VorbisMemoryStream stream(data, length);
    stream.Open();
    DecodeSome(stream);
}

// Whether the audio library the group entry set up is still up: it stays
// up across that entry's inputs (a start and a quit per input cost far
// more than the load), and every other entry quits it first, since a game
// started in the same process starts the library afresh.
bool g_groupLibraryUp = false;

void QuitGroupLibrary()
{
    if (!g_groupLibraryUp) return;
    g_groupLibraryUp = false;
    QXAL_Quit();
}

// A library with group 1 of four sounds (a WAV image, Ogg Vorbis decoded
// while playing, Ogg Vorbis decoded at load, another WAV image at index 3).
void StartGroupLibrary()
{
    if (g_groupLibraryUp && qxal::Qxal().initialised) return;
    g_groupLibraryUp = true;
    QXAL_Init();
    int32_t id = -1;
    QXAL_GroupCreate("audiogroup_default", "audiogroup0.dat", &id);
    QXAL_GroupCreate("fuzz", "fuzz-group.dat", &id);
    static const int32_t kTypes[] = {101, 102, 103, 101};
    for (int32_t i = 0; i < 4; ++i) {
        const QXAL_Asset asset = {"fuzz", nullptr, kTypes[i], 1.0f, 1, i, 0.0f};
        QXAL_AudioCreate(&asset, &id);
    }
    // Before the statics the library uses go at the process's end.
    static const bool quitAtExit = [] { return atexit(QuitGroupLibrary) == 0; }();
    (void)quitAtExit;
}

// An audio group file, read as a group load reads it into the library
// above; once the library has loaded the group (its loader thread joined,
// then a tick), it is unloaded and its file freed.
void AudioGroupFile(const uint8_t* data, size_t size)
{
    WriteWholeFile(g_games + "fuzz-group.dat", data, size);
    // Blocks that name no sound warn rather than raise a script error.
    Audio_ThrowOnError(false);
    StartGroupLibrary();
    if (AudioGroupFiles_Load(1)) {
        int32_t state = 1;
        for (int i = 0; i < 100 && state != 2; ++i) {
            qxal::AudioGroups().WaitForLoaders();
            QXAL_Tick();
            QXAL_GroupGetLoadState(1, &state);
        }
        QXAL_GroupUnload(1);
        void* image = nullptr;
        for (int i = 0; i < 100 && !image; ++i) {
            QXAL_Tick();
            QXAL_GroupPopUnloadQueue(&image);
        }
        // A group that never settles is a fault of the library's states.
        if (state != 2 || !image) {
            fprintf(stderr, "fuzz: audio group %s\n", state != 2 ? "never loaded" : "never gave back its file");
            abort();
        }
        MemoryManager::Free(image);
    }
    Audio_ThrowOnError(true);
}

// The first byte picks the file: even, a recording of the input recorder
// (the rest compressed here as the recorder saves it, so the fuzzer works
// on what it reads), played for up to 64 steps with the gamepad slots in
// place; odd, the -playback switch's raw file, applied snapshot by snapshot.
void InputRecording(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    if (data[0] & 1) {
        for (size_t at = 1; at + kRawSnapshotSize <= size; at += kRawSnapshotSize) IO_RawInput_Apply(data + at);
        IO_Clear();
        return;
    }
    // A small window and hash: compress2's defaults set up (and clear)
    // about 300 KB per input, more than the playback costs.
    z_stream zip{};
    if (deflateInit2(&zip, Z_BEST_SPEED, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::vector<uint8_t> packed(deflateBound(&zip, uLong(size - 1)));
    zip.next_in = const_cast<Bytef*>(data + 1);
    zip.avail_in = uInt(size - 1);
    zip.next_out = packed.data();
    zip.avail_out = uInt(packed.size());
    const int status = deflate(&zip, Z_FINISH);
    const size_t packedSize = zip.total_out;
    deflateEnd(&zip);
    if (status != Z_STREAM_END) return;
    WriteSaveFile("input.rec", packed.data(), packedSize);
    GamepadInitM();
    if (pInputSink->LoadPlaybackBuffer("input.rec")) {
        pInputSink->StartPlayback();
        for (int step = 0; step < 64 && pInputSink->Playing(); ++step) pInputSink->Update();
    }
    pInputSink->Reset();
    GamepadQuitM();
    IO_Clear();
    ClearAsyncMapEvents();
}

// A complete collection, as a game's frames would run one: what the inputs
// made and dropped is freed, so a long run's memory stays flat and a leak
// stays a leak.
// Inputs between two collections: 1 unless the libFuzzer driver sets a
// longer interval (FuzzCollectEvery).
unsigned g_collectEvery = 1;

void CollectGarbage()
{
    static unsigned sinceLast = 0;
    if (++sinceLast < g_collectEvery) return;
    sinceLast = 0;
    if (!fGarbageCollection) return;
    if (!pGlobal) CreateGlobalObject();
    const bool doGC = fDoGC;
    fDoGC = true;
    DoGenerationalGC(GC_GENERATION_COUNT - 1);
    GCDrainThread();
    fDoGC = doGC;
}

}  // namespace

void FuzzCollectEvery(unsigned inputs) { g_collectEvery = inputs > 0 ? inputs : 1; }

void FuzzSetUp()
{
    if (!g_root.empty()) return;
    InstallModuleHooks();
    ErrorReport_Install();
    // Memory-backed where the system has it: a disk file system writes a
    // file truncated and rewritten back at its close, every input.
    std::error_code ignored;
    const fs::path scratch = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (scratch / "solvane-fuzz.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    g_root = tmpl + "/";
    g_games = g_root + "bundle/games/";
    fs::create_directories(g_games);
    fs::create_directories(g_root + "save");
    // The scratch tree goes when the process ends normally.
    atexit([] {
        std::error_code ignored;
        fs::remove_all(g_root, ignored);
    });
}

// The entries that use the file areas set them for each input: a game run
// in between sets its own and clears them at its end.
static void WithFileAreas(void (*entry)(const uint8_t*, size_t), const uint8_t* data, size_t size)
{
    FuzzSetUp();
    if (entry != AudioGroupFile) QuitGroupLibrary();
    LoadSave_SetBundleRoot((g_root + "bundle/").c_str());
    LoadSave_SetSaveRoot((g_root + "save/").c_str());
    pWorkingDirectory = g_games.data();
    entry(data, size);
    CollectGarbage();
    pWorkingDirectory = nullptr;
    LoadSave_SetBundleRoot(nullptr);
    LoadSave_SetSaveRoot(nullptr);
}

const std::vector<FuzzTarget>& FuzzTargets()
{
    // The entries that read files run with the scratch file areas set.
#define SOLVANE_FUZZ_ENTRY(fn) [](const uint8_t* d, size_t s) { WithFileAreas(fn, d, s); }
#define SOLVANE_FUZZ_PLAIN(fn)        \
    [](const uint8_t* d, size_t s) { \
        FuzzSetUp();                   \
        QuitGroupLibrary();            \
        fn(d, s);                      \
        CollectGarbage();              \
    }
    static const std::vector<FuzzTarget> targets = {
        {"gamefile", "a game data file read as a start reads it (both passes over its chunks, the code check), "
                     "then freed; no window, device or frame", SOLVANE_FUZZ_ENTRY(GameFileRead)},
        {"gamefile_start", "a game data file, loaded and its code prepared and started (one frame)",
         [](const uint8_t* d, size_t s) {
             FuzzSetUp();
             QuitGroupLibrary();
             GameFile(d, s);
         }},
        {"extn", "an \"EXTN\" chunk at the end of a small game (read, bound, looked up, unbound)",
         SOLVANE_FUZZ_ENTRY(ExtensionChunk)},
        {"uilr", "a \"UILR\" chunk at the end of a small game (checked, built, laid out in both spaces, freed)",
         SOLVANE_FUZZ_PLAIN(UILayerChunk)},
        {"sprite_chunk", "a game file whose sprite chunk (vector shapes included) is read and freed",
         SOLVANE_FUZZ_PLAIN(SpriteChunk)},
        {"image", "an image file (PNG, JPEG, GIF, QOIF, DDS, ASTC, RAW, PVR headers)", SOLVANE_FUZZ_PLAIN(Image)},
        {"font_file", "a font file opened through FreeType as font_add opens it", SOLVANE_FUZZ_PLAIN(FontFile)},
        {"ini", "ini text (ini_open_from_string, then read, write and ini_close)", SOLVANE_FUZZ_PLAIN(Ini)},
        {"json", "JSON text (json_parse and json_decode)", SOLVANE_FUZZ_PLAIN(Json)},
        {"debug_packet", "a debugger's packet dispatched by the debugger link (the first byte picks the command)",
         SOLVANE_FUZZ_PLAIN(DebugPacket)},
        {"csv", "a CSV file (load_csv)", SOLVANE_FUZZ_ENTRY(Csv)},
        {"skeleton_json", "skeleton JSON read against a small atlas, then posed, mixed, bounded and clipped",
         SOLVANE_FUZZ_PLAIN(SkeletonJson)},
        {"skeleton_atlas", "skeleton atlas text, parsed and its regions looked up", SOLVANE_FUZZ_PLAIN(SkeletonAtlas)},
        {"flexpanel_json", "a flexpanel description as JSON text, applied, written back and laid out",
         SOLVANE_FUZZ_PLAIN(FlexPanelJson)},
        {"zip", "a zip archive unpacked into the save area (zip_unzip)", SOLVANE_FUZZ_ENTRY(Zip)},
        {"buffer", "a buffer file (buffer_load, a string read, buffer_decompress)", SOLVANE_FUZZ_ENTRY(BufferFile)},
        {"savegame", "a saved game in a buffer (game_load_buffer's check)", SOLVANE_FUZZ_PLAIN(SavedGame)},
        {"ds_read", "ds_*_read text; the first byte picks the container", SOLVANE_FUZZ_PLAIN(DsRead)},
        {"wav", "a streamed WAV file (its header peeked, then decoded, seeked and looped)", SOLVANE_FUZZ_PLAIN(WavFile)},
        {"ogg", "an Ogg Vorbis sound in memory (peeked and decoded whole; with its page checksums made right also "
         "streamed, seeked and looped)",
         SOLVANE_FUZZ_PLAIN(OggVorbis)},
        {"audiogroup", "an audio group file, loaded into a group of four sounds, then unloaded",
         SOLVANE_FUZZ_ENTRY(AudioGroupFile)},
        {"rollback_state", "a rollback game state's instance section (checked, read into detached instances) and a "
                           "preference value", SOLVANE_FUZZ_PLAIN(RollbackState)},
        {"http_response", "the bytes a server answers a GET with (headers, chunked framing, redirects, body)",
         SOLVANE_FUZZ_PLAIN(HttpResponse)},
        {"net_packets", "stream data from a peer: wrapped packets, raw reads, a server's login, the client's login",
         SOLVANE_FUZZ_PLAIN(NetPackets)},
        {"net_websocket", "WebSocket bytes from a peer: an upgrade request and frames, or an upgrade reply and frames",
         SOLVANE_FUZZ_PLAIN(NetWebSocket)},
        {"net_reliable", "reliable-UDP datagrams through the reliable filter", SOLVANE_FUZZ_PLAIN(NetReliable)},
        {"input_recording", "a recording of the input recorder played back, or the -playback switch's raw file",
         SOLVANE_FUZZ_ENTRY(InputRecording)},
    };
#undef SOLVANE_FUZZ_ENTRY
#undef SOLVANE_FUZZ_PLAIN
    return targets;
}

std::string UILayerFuzzGame()
{
    return R"(
header { version 17; room_order 0; window 64 64 }
strings { "hud" "world" "icons" "Score 0" }
texture_pages { page 0 0 0 8 8 label white }
textures { texture { raw 8 8 )" +
           std::string(8 * 8 * 8, 'F') + R"( } }
sprites { sprite "s" { size 8 8; frame white } }
fonts { font "f" { size 8; page white; glyph "H" 0 0 8 8 8 0 0 } }
objects { object "o" { sprite 0; visible on } }
rooms { room "only" { size 64 64 } }
)";
}

const FuzzTarget* FindFuzzTarget(const std::string& name)
{
    for (const FuzzTarget& t : FuzzTargets())
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace solvane::fuzz
