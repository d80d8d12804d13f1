// The texture script functions: used sizes, preloading, priority, the
// coordinates of a page entry, the global texture scale and corner ids.
#include "draw/TextureFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "gfx/ImageDecode.h"
#include "gfx/TexturePage.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// A texture id from an id or a page entry; -1 for none. Numbers that name
// no registered entry are never read as one.
int TextureId(RValue* args, const char* function)
{
    // One argument carries either a small texture id or the value of a page entry, and the range
    // test below tells them apart.
    const int64_t v = QXGetPtrOrInt(args, 0);
    // Values from -1 up to and including the texture count pass through as ids. Everything else
    // has to be found as a registered entry.
    if (v >= -1 && v <= GR_Texture_Count()) return int(v);
    const QXTPageEntry* e = TPE_FromValue(v, function);
    return e ? e->tp : -1;
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The raw value is passed on without TextureId, so telling an id from an entry is left to the
    // size call.
    SetReal(&result, GR_Texture_Get_Width(QXGetPtrOrInt(args, 0)));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Texture_Get_Height(QXGetPtrOrInt(args, 0)));
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = TextureId(args, "texture_preload");
    // An argument that yields no texture makes the call do nothing.
    if (id >= 0) GR_Texture_Preload(id);
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = TextureId(args, "texture_set_priority");
    if (id >= 0) GR_Texture_Set_Priority(id, QXGetInt32(args, 1));
}

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int64_t v = QXGetPtrOrInt(args, 0);
    // A plain id has no entry and so gets the default array below. The range must stay the same as
    // in TextureId, or the functions would disagree on what counts as an id.
    const QXTPageEntry* e = v >= -1 && v <= GR_Texture_Count() ? nullptr : TPE_FromValue(v, "texture_get_uvs");
    const RTexture* t = e ? GR_Texture_Get(e->tp, true, false, false, true) : nullptr;
    if (!t || t->textureWidth <= 0 || t->textureHeight <= 0) {
        CreateArray(&result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    // Floats make the divisions below fractional: 256 / 1024 gives 0.25, where integers would give
    // 0.
    const float w = t->textureWidth, h = t->textureHeight;
    // An entry with a zero original size counts as uncropped, which also avoids dividing by zero.
    const double cropW = e->ow ? double(e->CropWidth) / double(e->ow) : 1.0;
    const double cropH = e->oh ? double(e->CropHeight) / double(e->oh) : 1.0;
    CreateArray(&result, 8, double(e->x / w), double(e->y / h), double((e->x + e->w) / w), double((e->y + e->h) / h),
                double(e->XOffset), double(e->YOffset), cropW, cropH);
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int scale = QXGetInt32(args, 0);
    // A power of two has a single bit set, so 8 & 7 is 0 and passes, while 6 & 5 is 4 and is
    // refused. The test for values below 1 must come first, since 0 & -1 is also 0.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        QXError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureScale = scale;
}

void F_ShaderEnableCornerId(RValue&, CInstance*, CInstance*, int, RValue* args) { g_MarkVerts = QXGetBool(args, 0); }

} // namespace

void AddTextureFunctions()
{
    Function_Add("texture_get_width", F_TextureGetWidth, 1, true);
    Function_Add("texture_get_height", F_TextureGetHeight, 1, true);
    Function_Add("texture_preload", F_TexturePreload, 1, true);
    Function_Add("texture_set_priority", F_TextureSetPriority, 2, true);
    Function_Add("texture_get_uvs", F_TextureGetUVs, 1, true);
    Function_Add("texture_global_scale", F_TextureGlobalScale, 1, true);
    Function_Add("shader_enable_corner_id", F_ShaderEnableCornerId, 1, true);
}
