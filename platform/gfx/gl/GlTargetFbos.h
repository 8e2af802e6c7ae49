// The framebuffers render targets are drawn through: one per pair of colour
// attachment (a level of a texture, a face level of a cube, or a
// renderbuffer) and depth attachment (a renderbuffer or none), built at the
// pair's first use and bound again as it is at each later one. Attaching a
// texture to a framebuffer makes the driver build its own wrapper of the level
// (llvmpipe allocates each time), so a chain that switches between a few
// targets every frame would otherwise allocate at every switch.
//
// A fixed number of pairs is kept (no allocation); when all are taken, the
// least recently bound one is rebuilt for the new pair. Deleting a texture or
// a renderbuffer forgets the pairs that hold it, as GL may hand its name out
// again for another object.
#pragma once

#include <cstdint>

#include "platform/gfx/gl/GlFunctions.h"

namespace gfx::gl {

class GlTargetFramebuffers {
  public:
    static constexpr int kPairs = 32;

    // What one attachment point holds: `target` is GL_RENDERBUFFER,
    // GL_TEXTURE_2D or a cube face's target, `point` the attachment point;
    // name 0 is none.
    struct Attachment {
        GLenum target = 0;
        GLuint name = 0;
        GLint level = 0;
        GLenum point = 0;
        bool operator==(const Attachment&) const = default;
    };

    // Binds the pair's framebuffer to `binding` (GL_FRAMEBUFFER,
    // GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER), building it first when
    // the pair is new.
    void Bind(const Functions& gl, GLenum binding, const Attachment& colour, const Attachment& depth);
    // The pairs holding the texture or renderbuffer go (before it is deleted).
    void ForgetTexture(const Functions& gl, GLuint name);
    void ForgetRenderbuffer(const Functions& gl, GLuint name);
    // Deletes every framebuffer (the device goes).
    void Release(const Functions& gl);
    // Framebuffers built so far and kept, and how many times one was built
    // or rebuilt (tests).
    int Kept() const;
    uint64_t Builds() const { return m_builds; }

  private:
    struct Pair {
        Attachment colour, depth;
        GLuint fbo = 0;
        uint64_t lastUse = 0; // 0: free
    };
    void Forget(const Functions& gl, Pair& p);

    Pair m_pairs[kPairs];
    uint64_t m_clock = 0;
    uint64_t m_builds = 0;
};

} // namespace gfx::gl
