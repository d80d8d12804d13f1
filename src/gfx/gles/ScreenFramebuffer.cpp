/*
 * Builds and tears down the off-screen framebuffer that a game draws into. Making starts by
 * freeing, and a failed make frees again, so a target is either complete with its size recorded or
 * entirely zero. Both calls need the GL context that owns the objects to be current.
 */
#include "gfx/gles/ScreenFramebuffer.h"

#include <GLES3/gl3.h>

#include "core/Console.h"

bool ScreenFramebuffer_Make(ScreenFramebuffer& target, int width, int height)
{
    // Comes before the size check, so a refused size such as 0 x 480 still drops the old
    // framebuffer.
    ScreenFramebuffer_Free(target);
    if (width <= 0 || height <= 0) return false;
    // A texture rather than a render buffer, so that the frame can be drawn
    // from as well as read back and copied to a window.
    glGenTextures(1, &target.colour);
    glBindTexture(GL_TEXTURE_2D, target.colour);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &target.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DebugConsoleOutput("Graphics: the %d x %d framebuffer could not be made; the game runs without drawing\n",
                           width, height);
        ScreenFramebuffer_Free(target);
        return false;
    }
    // Recorded only once the framebuffer is complete, so a non-zero size means there is one to
    // draw into.
    target.width = width;
    target.height = height;
    return true;
}

void ScreenFramebuffer_Free(ScreenFramebuffer& target)
{
    // Zero means not made, so an empty target causes no GL call.
    if (target.framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &target.framebuffer);
    }
    if (target.colour) glDeleteTextures(1, &target.colour);
    if (target.depthStencil) glDeleteRenderbuffers(1, &target.depthStencil);
    // Clears the deleted names, so a second free does nothing.
    target = ScreenFramebuffer{};
}
