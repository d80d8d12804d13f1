// Region attachments a pose makes at run time, from a texture rectangle or a
// sprite frame. Each has a one-page, one-region atlas of its own whose page
// draws with the texture (not owned: the texture stays with its owner).
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/PageEntry.h"
#include "gfx/TexturePage.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

// Disposes an atlas made here together with its page's texture record,
// which the disposal hook keeps (it frees only while a sprite goes).
void DisposeCustomAtlas(spAtlas* atlas)
{
    if (!atlas) return;
    for (spAtlasPage* page : atlas->pages) {
        // Deleted and cleared before the atlas is disposed, so that the disposal hook finds no
        // record left on the page.
        delete static_cast<SkeletonPageTexture*>(page->rendererObject);
        page->rendererObject = nullptr;
    }
    spAtlas_dispose(atlas);
}

}  // namespace

// The attachment found still belongs to m_customAttachments: it is gone after DestroyAttachment or
// a replacement under the same name.
spRegionAttachment* CSkeletonInstance::FindCustom(const char* name) const
{
    if (!name) return nullptr;
    for (spRegionAttachment* a : m_customAttachments)
        if (a->name == name) return a;
    return nullptr;
}

// Builds the atlas and attachment completely before touching the lists. m_customAttachments and
// m_customAtlases run in parallel: the atlas at an index belongs to the attachment at that index
// and has to live as long, since the attachment draws from its region.
bool CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int textureId, int width,
                                         int height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation, const spColor& colour,
                                         bool replace)
{
    if (!m_skeleton || !name) return false;
    // The list's size stands for "nothing to replace"; a smaller value is the index of the
    // attachment with this name.
    size_t replaced = m_customAttachments.size();
    for (size_t i = 0; i < m_customAttachments.size(); ++i) {
        if (m_customAttachments[i]->name != name) continue;
        // Refused before anything is allocated, so there is nothing to clean up.
        if (!replace) {
            QXError("Custom attachment with name '%s' already exists", name);
            return false;
        }
        replaced = i;
        break;
    }
    auto* atlas = new spAtlas;
    spAtlasPage* page = spAtlasPage_create(atlas, pageName);
    auto* texture = new SkeletonPageTexture;
    texture->textureId = textureId;
    texture->notOwned = true;
    page->rendererObject = texture;
    if (const RTexture* t = GR_Texture_Get(textureId, false, false, false, true)) {
        page->width = t->textureWidth;
        page->height = t->textureHeight;
    }
    atlas->pages.push_back(page);
    spAtlasRegion* region = spAtlasRegion_create();
    region->name = name;
    region->page = page;
    // Original and packed size are equal, so the region counts as untrimmed.
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    atlas->regions.push_back(region);

    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    spSkin* first = m_data && !m_data->skins.empty() ? m_data->skins[0] : nullptr;
    // The loader finds the region by name in the atlas, which is why the region above was given
    // the attachment's own name.
    auto* made = static_cast<spRegionAttachment*>(
        spAttachmentLoader_createAttachment(loader, first, SP_ATTACHMENT_REGION, name, name));
    spAttachmentLoader_dispose(loader);
    // An older attachment of the same name is still in place at this point and stays usable.
    if (!made) {
        DisposeCustomAtlas(atlas);
        return false;
    }
    made->x = x, made->y = y, made->scaleX = xscale, made->scaleY = yscale, made->rotation = rotation;
    made->width = float(width), made->height = float(height);
    made->color = colour;
    // Computes the corner offsets from position, scale, rotation and size, so it has to follow
    // those assignments.
    spRegionAttachment_updateOffset(made);

    if (replaced < m_customAttachments.size()) {
        spRegionAttachment* old = m_customAttachments[replaced];
        // Slots showing the old attachment are moved to the new one before the old one is
        // disposed; otherwise they would point at freed memory.
        for (spSlot* slot : m_skeleton->slots)
            if (slot->attachment == old) spSlot_setAttachment(slot, made);
        DisposeCustomAtlas(m_customAtlases[replaced]);
        spAttachment_dispose(old);
        m_customAttachments[replaced] = made;
        m_customAtlases[replaced] = atlas;
    } else {
        m_customAttachments.push_back(made);
        m_customAtlases.push_back(atlas);
    }
    return true;
}

// Turns a sprite frame into the texture rectangle the other overload takes. Only sprites with
// texture-page entries qualify.
bool CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int frame, float xOrigin,
                                         float yOrigin, float xscale, float yscale, float rotation,
                                         unsigned int colour, float alpha, bool replace)
{
    const char* spriteName = sprite && sprite->m_name ? sprite->m_name : "";
    const int frames = sprite && sprite->m_pageEntries ? sprite->m_numFrames : 0;
    // The frame wraps both ways: of 4 frames, 5 gives 1 and -1 gives 3. With no frames the
    // remainder is not computed, which would divide by zero.
    const QXTPageEntry* e = frames > 0 ? sprite->m_pageEntries[((frame % frames) + frames) % frames] : nullptr;
    const RTexture* t = e ? GR_Texture_Get(e->tp, false, false, false, true) : nullptr;
    if (!t) {
        DebugConsoleOutput("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return false;
    }
    // Cropping only brings a warning; the attachment is still made, from the cropped rectangle.
    if (e->w != e->ow || e->h != e->oh)
        DebugConsoleOutput("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    spColor c;
    // Red is in the lowest byte: 0x0080FF gives red 1, green about 0.5 and blue 0.
    spColor_setFromFloats(&c, float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                          float((colour >> 16) & 0xFF) / 255.0f, alpha);
    const float tw = t->texelWidth, th = t->texelHeight;
    // Pixels times texel size give texture coordinates: x 64 and width 32 on a page with texel
    // width 1/256 give u 0.25 and u2 0.375. The offsets the frame has on its page entry are taken
    // off the origin.
    return CreateAttachment(name, spriteName, e->tp, e->w, e->h, float(e->x) * tw, float(e->y) * th,
                            float(e->x + e->w) * tw, float(e->y + e->h) * th, xOrigin - float(e->XOffset),
                            yOrigin - float(e->YOffset), xscale, yscale, rotation, c, replace);
}

bool CSkeletonInstance::DestroyAttachment(const char* name)
{
    for (size_t i = 0; i < m_customAttachments.size(); ++i) {
        spRegionAttachment* a = m_customAttachments[i];
        // A null name matches nothing, so the call ends with false.
        if (!name || a->name != name) continue;
        // Slots let go of the attachment before it is freed; without a skeleton there are none to
        // clear.
        if (m_skeleton)
            for (spSlot* slot : m_skeleton->slots)
                if (slot->attachment == a) spSlot_setAttachment(slot, nullptr);
        DisposeCustomAtlas(m_customAtlases[i]);
        spAttachment_dispose(a);
        // Both lists lose the same index, which keeps each atlas beside its attachment. The loop
        // ends here, so the shifted indices are not used again.
        m_customAttachments.erase(m_customAttachments.begin() + std::ptrdiff_t(i));
        m_customAtlases.erase(m_customAtlases.begin() + std::ptrdiff_t(i));
        return true;
    }
    return false;
}

// Slots are not cleared here, unlike in DestroyAttachment, so the skeleton must not be drawn or
// posed afterwards while a slot still holds one of these. The emptied lists make a second call do
// nothing.
void CSkeletonInstance::DisposeCustomAttachments()
{
    for (size_t i = 0; i < m_customAttachments.size(); ++i) {
        DisposeCustomAtlas(m_customAtlases[i]);
        spAttachment_dispose(m_customAttachments[i]);
    }
    m_customAttachments.clear();
    m_customAtlases.clear();
}
