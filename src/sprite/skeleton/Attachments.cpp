/*
 * Turns attachments into drawable geometry: quad corners and atlas UVs for regions, page UVs for
 * meshes, and world positions through the bones. The loader at the end creates attachments by type
 * and stores the atlas region that the offset and UV functions read, but does not call them. They
 * must therefore run once size and transform are filled in, and again after those or the region
 * change. World vertices use the bones' current world matrices, so bones have to be posed first.
 */
#include <cmath>

#include "sprite/skeleton/SkeletonTypes.h"

// The loader hands out derived objects as spAttachment*, so this delete relies on the base having
// a virtual destructor.
void spAttachment_dispose(spAttachment* attachment) { delete attachment; }

void spRegionAttachment_updateOffset(spRegionAttachment* self)
{
    if (!self) return;
    const spAtlasRegion* r = self->region;
    // Without a positive original size the attachment's own size stands in, which makes the ratio
    // below 1 and leaves just the scale.
    float origW = r && r->originalWidth > 0 ? static_cast<float>(r->originalWidth) : self->width;
    float origH = r && r->originalHeight > 0 ? static_cast<float>(r->originalHeight) : self->height;
    float regionW = r ? static_cast<float>(r->width) : self->width;
    float regionH = r ? static_cast<float>(r->height) : self->height;
    float offX = r ? static_cast<float>(r->offsetX) : 0.0f;
    float offY = r ? static_cast<float>(r->offsetY) : 0.0f;
    // Attachment units per atlas pixel. With width 200, original width 100 and scaleX 1, rsx is 2;
    // a trimmed region 60 wide at offsetX 10 then spans -100 + 20 = -80 to -80 + 120 = 40. A zero
    // size gives 0 instead of a division by zero.
    float rsx = origW != 0 ? self->width / origW * self->scaleX : 0.0f;
    float rsy = origH != 0 ? self->height / origH * self->scaleY : 0.0f;
    float left = -self->width / 2 * self->scaleX + offX * rsx;
    float bottom = -self->height / 2 * self->scaleY + offY * rsy;
    float right = left + regionW * rsx;
    float top = bottom + regionH * rsy;
    float radians = self->rotation * 3.14159265358979323846f / 180.0f;
    float cosr = std::cos(radians), sinr = std::sin(radians);
    // Bottom left, top left, top right, bottom right: the UV arrays below and the world vertices
    // keep this order, so change them together.
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        float cx = corners[2 * i], cy = corners[2 * i + 1];
        // Scale is already in the corners, so rotating and then translating keeps the quad a
        // rectangle.
        self->offset[2 * i] = cx * cosr - cy * sinr + self->x;
        self->offset[2 * i + 1] = cx * sinr + cy * cosr + self->y;
    }
    if (!r) return;
    if (r->degrees == 90) {
        // The same four pairs as in the unrotated case, each moved on by one corner, because the
        // image lies turned on the page.
        const float uv[8] = {r->u2, r->v2, r->u, r->v2, r->u, r->v, r->u2, r->v};
        for (int i = 0; i < 8; ++i) self->uvs[i] = uv[i];
    } else {
        const float uv[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
        for (int i = 0; i < 8; ++i) self->uvs[i] = uv[i];
    }
}

// Maps UVs given over the untrimmed image, 0 to 1, to UVs on the atlas page, undoing trimming and
// rotation. The source regionUVs stay unchanged, so it can be run again for another region.
void spMeshAttachment_updateUVs(spMeshAttachment* self)
{
    if (!self) return;
    const spAtlasRegion* r = self->region;
    size_t n = self->regionUVs.size();
    self->uvs.assign(n, 0.0f);
    if (!r || !r->page) {
        self->uvs = self->regionUVs;
        return;
    }
    // A page without a size counts as 1, which keeps the divisions below finite.
    float pw = r->page->width > 0 ? static_cast<float>(r->page->width) : 1.0f;
    float ph = r->page->height > 0 ? static_cast<float>(r->page->height) : 1.0f;
    float w = static_cast<float>(r->width), h = static_cast<float>(r->height);
    float ow = static_cast<float>(r->originalWidth), oh = static_cast<float>(r->originalHeight);
    float ox = static_cast<float>(r->offsetX), oy = static_cast<float>(r->offsetY);
    for (size_t i = 0; i + 1 < n; i += 2) {
        float s = self->regionUVs[i], t = self->regionUVs[i + 1];
        switch (r->degrees) {
        case 90:
            // Turned a quarter, the image's t runs along the page's x and its s along y, so
            // heights are divided by the page width and widths by its height.
            self->uvs[i] = r->u - (oh - oy - h) / pw + t * oh / pw;
            self->uvs[i + 1] = r->v - (ow - ox - w) / ph + (1 - s) * ow / ph;
            break;
        case 180:
            self->uvs[i] = r->u - (ow - ox - w) / pw + (1 - s) * ow / pw;
            self->uvs[i + 1] = r->v - oy / ph + (1 - t) * oh / ph;
            break;
        case 270:
            self->uvs[i] = r->u - oy / pw + (1 - t) * oh / pw;
            self->uvs[i + 1] = r->v - ox / ph + s * ow / ph;
            break;
        default:
            // Steps back from the trimmed edge to the untrimmed one, then scales. With pw 200, u
            // 0.5, ox 10 and ow 40, s = 0 gives 0.45 and s = 0.25 gives 0.5, the trimmed edge.
            // Since oy counts from the bottom, the top margin is oh - oy - h.
            self->uvs[i] = r->u - ox / pw + s * ow / pw;
            self->uvs[i + 1] = r->v - (oh - oy - h) / ph + t * oh / ph;
            break;
        }
    }
}

// Writes x and y for four corners, stride floats apart from offset on, and leaves the floats
// between them alone, so other vertex data can be interleaved.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spSlot* slot, float* vertices, int offset,
                                             int stride)
{
    const spBone* bone = slot->bone;
    const float* o = self->offset;
    for (int i = 0; i < 4; ++i) {
        float ox = o[2 * i], oy = o[2 * i + 1];
        vertices[offset] = ox * bone->a + oy * bone->b + bone->worldX;
        vertices[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
        offset += stride;
    }
}

void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride)
{
    // From here count is the end index in the output, not a number of floats: count 8, offset 0
    // and stride 4 give 16, four vertices.
    count = offset + (count >> 1) * stride;
    const spSkeleton* skeleton = slot->bone->skeleton;
    const std::vector<float>& deform = slot->deform;
    const float* vertices = self->vertices.data();
    if (self->bones.empty()) {
        // For an unweighted attachment the deform holds whole positions and replaces the vertices;
        // one of a different size is ignored.
        if (!deform.empty() && deform.size() == self->vertices.size()) vertices = deform.data();
        const spBone* bone = slot->bone;
        for (int v = start, w = offset; w < count; v += 2, w += stride) {
            float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * bone->a + vy * bone->b + bone->worldX;
            worldVertices[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        }
        return;
    }
    // Skip the influences of the vertices before start.
    int v = 0, skip = 0;
    // Each vertex stores its influence count, then that many bone indices. With start 4 and bones
    // {1, 5, 2, 3, 4, ...}, v ends at 5 and skip at 3, so reading resumes at vertices[9] and
    // deform[6].
    for (int i = 0; i < start; i += 2) {
        int n = self->bones[static_cast<size_t>(v)];
        v += n + 1;
        skip += n;
    }
    const int* bones = self->bones.data();
    // Weighted vertices hold x, y and weight per influence but the deform just x and y, hence two
    // thirds of the size: 18 floats need 12. These values are added to the vertex, not put in its
    // place.
    bool deformed = !deform.empty() && deform.size() == self->vertices.size() / 3 * 2;
    for (int w = offset, b = skip * 3, f = skip << 1; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = bones[v++];
        // Turns the influence count into the index just past this vertex's bones.
        n += v;
        for (; v < n; ++v, b += 3, f += 2) {
            const spBone* bone = skeleton->bones[static_cast<size_t>(bones[v])];
            float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
            if (deformed) {
                vx += deform[static_cast<size_t>(f)];
                vy += deform[static_cast<size_t>(f) + 1];
            }
            // Each influence has its own position local to its bone. The weights are not
            // normalized here, so they should sum to 1.
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

// Loader ---------------------------------------------------------------------

spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas)
{
    auto* loader = new spAttachmentLoader;
    loader->atlas = atlas;
    return loader;
}

void spAttachmentLoader_dispose(spAttachmentLoader* self) { delete self; }

// Returns a new attachment for the caller to dispose of, or null. A missing region also sets
// error, while a null loader or name returns without a message.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path)
{
    if (!self || !name) return nullptr;
    if (!path) path = name;
    spAttachment* made = nullptr;
    switch (type) {
    case SP_ATTACHMENT_REGION:
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
        // The attachment keeps this pointer, so the region must outlive it.
        spAtlasRegion* region = spAtlas_findRegion(self->atlas, path);
        if (!region) {
            self->error = std::string("Region not found: ") + path;
            return nullptr;
        }
        if (type == SP_ATTACHMENT_REGION) {
            auto* a = new spRegionAttachment;
            a->path = path;
            a->region = region;
            a->rendererObject = region;
            made = a;
        } else {
            auto* a = new spMeshAttachment;
            a->type = type;
            a->path = path;
            a->region = region;
            a->rendererObject = region;
            made = a;
        }
        break;
    }
    case SP_ATTACHMENT_BOUNDING_BOX: made = new spBoundingBoxAttachment; break;
    case SP_ATTACHMENT_CLIPPING: made = new spClippingAttachment; break;
    case SP_ATTACHMENT_POINT: made = new spPointAttachment; break;
    case SP_ATTACHMENT_PATH: made = new spPathAttachment; break;
    }
    // A linked mesh is an ordinary mesh from here on, so code that checks the type needs no
    // separate case for it.
    made->type = type == SP_ATTACHMENT_LINKED_MESH ? SP_ATTACHMENT_MESH : type;
    made->name = name;
    return made;
}
