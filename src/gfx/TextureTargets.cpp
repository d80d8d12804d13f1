// The render-target stack: entry 0 is the screen's framebuffer (set by the
// host through BindStackFBO), each pushed entry a texture's framebuffer.
#include <GLES3/gl3.h>

#include "core/Console.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TextureUpload.h"
#include "gfx/VertexBatch.h"

namespace {

// Keeps track of which framebuffer drawing goes to, so that targets can be nested and undone.
// SaveRenderTarget pushes a blank entry, SetRenderTarget fills the top entry and binds the
// texture's framebuffer, and RestoreRenderTarget pops and binds the entry beneath; the calls
// belong in that order. The stack is built on first use and shared by all functions here.
// _SetupRenderTargetFBO makes the framebuffers and uses the stack to put the current binding back.
constexpr int kStackSize = 100;

// A pushed entry holds these defaults until SetRenderTarget or BindStackFBO fills it; -1 marks a
// size not yet set.
struct Entry {
    int framebuffer = 0;
    int attachments[4] = {};
    int formats[4] = {6, 6, 6, 6};
    int width = -1, height = -1;
};

// depth is the index of the top entry, not a count, so 0 means the screen. depthTexture is a
// borrowed pointer that Texture_ForgetTarget clears.
struct TargetStack {
    bool built = false;
    int depth = 0;
    Entry entries[kStackSize];
    const Texture* depthTexture = nullptr;
} g_targets;

void Build()
{
    if (g_targets.built) return;
    g_targets = TargetStack{};
    // Set after the assignment, which resets built to false along with everything else.
    g_targets.built = true;
    Entry& e = g_targets.entries[0];
    e.framebuffer = Graphics_GetBackend() && Graphics_GetBackend()->screenFramebuffer
                        ? static_cast<int>(Graphics_GetBackend()->screenFramebuffer())
                        : 0;
    // The screen's size is taken once. Later changes reach entry 0 through BindStackFBO at depth
    // 0, or by a rebuild after Texture_ResetTargets.
    e.width = Graphics_DisplayWidth(), e.height = Graphics_DisplayHeight();
}

// An id of -1 is logged and the present binding stays. Without a device the GL call is skipped
// while callers still keep their entries up to date.
void Bind(int framebuffer)
{
    if (framebuffer == -1) {
        DebugConsoleOutput("File: %s\n, Line: %d\n\n", __FILE__, __LINE__);
        return;
    }
    if (Graphics::Initialised()) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

} // namespace

bool Graphics_TextureIsCurrentTarget(const Texture* t)
{
    return g_targets.built && g_targets.depth > 0 && t->glFramebuffer != 0xFFFFFFFFu &&
           static_cast<int>(t->glFramebuffer) == g_targets.entries[g_targets.depth].framebuffer;
}

void Texture_ForgetTarget(const Texture* t)
{
    if (g_targets.depthTexture == t) g_targets.depthTexture = nullptr;
}

// Forgets the entries without deleting or binding any framebuffer; the next call that needs the
// stack builds it anew.
void Texture_ResetTargets() { g_targets = TargetStack{}; }

void _SetupRenderTargetFBO(Texture* t, int w, int h)
{
    glBindTexture(GL_TEXTURE_2D, t->glTexture);
    // GL's default minification filter expects mips. This texture has only level 0 and would count
    // as incomplete when sampled without a plain filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t->glFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t->glFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->glTexture, 0);
    GLint viewport[4], scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glViewport(0, 0, w, h);
    // glClear is confined by the scissor box, so the test goes off to reach every pixel of the new
    // storage.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        DebugConsoleOutput("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, static_cast<int>(status));
    Build();
    // Binds the top entry rather than the screen, since a texture may be created while another one
    // is being drawn to.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(g_targets.entries[g_targets.depth].framebuffer));
}

// Replaces the top entry instead of pushing one; at depth 0 this is how the host names the
// screen's framebuffer.
void BindStackFBO(int framebuffer, int width, int height, int format)
{
    Build();
    Bind(framebuffer);
    Entry& e = g_targets.entries[g_targets.depth];
    e.framebuffer = framebuffer, e.width = width, e.height = height, e.formats[0] = format;
}

eTextureFormat topRenderBufferStackFormat()
{
    Build();
    return g_targets.depth > 0 ? static_cast<eTextureFormat>(g_targets.entries[g_targets.depth].formats[0])
                               : eTextureFormat_A8R8G8B8;
}

bool Graphics::SaveRenderTarget()
{
    Build();
    // Entry 0 is the screen, so at most 99 saves can nest. At depth 99 nothing is pushed, and a
    // matching restore would pop someone else's entry.
    if (g_targets.depth >= kStackSize - 1) return false;
    // A fresh Entry wipes what an earlier push left in the slot. GL's binding does not change
    // until SetRenderTarget.
    g_targets.entries[++g_targets.depth] = Entry{};
    return true;
}

bool Graphics::SetRenderTarget(int attachment, void* texture, void* depthTexture)
{
    // Vertices still batched belong to the old target and must be drawn before the binding
    // changes.
    Graphics::Flush();
    if (attachment != 0 || !texture) return false;
    Build();
    auto* t = static_cast<Texture*>(texture);
    // A texture not yet on the GPU is made now. Its framebuffer comes from the blank-texture path
    // of _CreateTexture; one filled from an image does not get one there, and is refused below.
    if (!t->HasGL()) _CreateTexture(t, true, eMipEnable_Off, nullptr, 0, 0);
    if (t->glFramebuffer == 0 || t->glFramebuffer == 0xFFFFFFFFu) return false;
    Bind(static_cast<int>(t->glFramebuffer));
    // The top entry is overwritten, so without a SaveRenderTarget before it the screen's entry
    // would be lost.
    Entry& e = g_targets.entries[g_targets.depth];
    e.framebuffer = static_cast<int>(t->glFramebuffer), e.width = t->width, e.height = t->height;
    e.formats[0] = t->format;
    g_RenderTargetSign = -1;
    // With no separate depth texture given, the colour texture's own depth flag and buffers are
    // used.
    auto* depth = static_cast<Texture*>(depthTexture ? depthTexture : texture);
    if (depth->flags & kTexDepth) {
        if (depth->HasGL()) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                   GL_TEXTURE_2D, depth->glTexture, 0);
        } else {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->glDepth);
            if (depth->glStencil != 0xFFFFFFFFu)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->glStencil);
        }
        g_targets.depthTexture = depth;
    }
    // Checked last because the depth and stencil attachments count towards completeness too. On
    // failure the entry and binding stay, so the caller still has to restore.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // The caller learns that drawing will not reach this target.
        DebugConsoleOutput("Framebuffer error: 0x%x\n", status);
        return false;
    }
    return true;
}

bool Graphics::RestoreRenderTarget()
{
    Graphics::Flush();
    if (!g_targets.built || g_targets.depth == 0) {
        Build();
        return false;
    }
    --g_targets.depth;
    const Entry& e = g_targets.entries[g_targets.depth];
    Bind(e.framebuffer);
    // The sign flips back only at the screen: going from depth 2 to 1 still draws to a texture and
    // leaves it at -1.
    if (g_targets.depth == 0) g_RenderTargetSign = 1;
    return true;
}
