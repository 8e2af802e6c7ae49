/*
 * Keeps a fixed table of framebuffers, one per colour and depth attachment pair, and binds the one
 * matching a pair, building it in a free or least recently used slot when none matches. Bind
 * advances a clock and stamps each use, so lastUse both marks a slot taken and orders slots for
 * replacement. Each Forget path deletes a slot's framebuffer and leaves the slot free.
 */
#include "platform/gfx/gl/GlTargetFbos.h"

namespace gfx::gl {

namespace {

void Attach(const Functions& gl, GLenum binding, const GlTargetFramebuffers::Attachment& a) {
    if (a.target == GL_RENDERBUFFER) {
        gl.FramebufferRenderbuffer(binding, a.point, GL_RENDERBUFFER, a.name);
    } else {
        gl.FramebufferTexture2D(binding, a.point, a.target, a.name, a.level);
    }
}

} // namespace

void GlTargetFramebuffers::Bind(const Functions& gl, GLenum binding, const Attachment& colour,
                                const Attachment& depth) {
    // The clock advances first, so a stamp is never 0, which would mean free.
    ++m_clock;
    Pair* oldest = &m_pairs[0];
    for (Pair& p : m_pairs) {
        if (p.lastUse && p.colour == colour && p.depth == depth) {
            p.lastUse = m_clock;
            gl.BindFramebuffer(binding, p.fbo);
            return;
        }
        // Free slots have lastUse 0, so the first free slot is chosen before any taken one.
        if (p.lastUse < oldest->lastUse) oldest = &p;
    }
    // A new pair: in a free slot, else in place of the least recently bound.
    Pair& p = *oldest;
    const bool reused = p.fbo != 0;
    if (!p.fbo) gl.GenFramebuffers(1, &p.fbo);
    gl.BindFramebuffer(binding, p.fbo);
    if (reused) {
        // Every point the old pair may have used is emptied.
        gl.FramebufferRenderbuffer(binding, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.FramebufferRenderbuffer(binding, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    Attach(gl, binding, colour);
    // Depth name 0 means no depth attachment.
    if (depth.name) Attach(gl, binding, depth);
    p.colour = colour;
    p.depth = depth;
    p.lastUse = m_clock;
    ++m_builds;
}

void GlTargetFramebuffers::Forget(const Functions& gl, Pair& p) {
    if (p.fbo) gl.DeleteFramebuffers(1, &p.fbo);
    p = Pair{};
}

void GlTargetFramebuffers::ForgetTexture(const Functions& gl, GLuint name) {
    if (!name) return;
    for (Pair& p : m_pairs)
        if (p.lastUse && p.colour.target != GL_RENDERBUFFER && p.colour.name == name) Forget(gl, p);
}

void GlTargetFramebuffers::ForgetRenderbuffer(const Functions& gl, GLuint name) {
    if (!name) return;
    for (Pair& p : m_pairs)
        if (p.lastUse &&
            ((p.colour.target == GL_RENDERBUFFER && p.colour.name == name) || p.depth.name == name))
            Forget(gl, p);
}

void GlTargetFramebuffers::Release(const Functions& gl) {
    for (Pair& p : m_pairs)
        Forget(gl, p);
}

// Counts the slots in use, that is those with a nonzero stamp.
int GlTargetFramebuffers::Kept() const {
    int n = 0;
    for (const Pair& p : m_pairs)
        n += p.lastUse ? 1 : 0;
    return n;
}

} // namespace gfx::gl
