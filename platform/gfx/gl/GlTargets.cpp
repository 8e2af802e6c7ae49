// Render targets of the OpenGL device: what draws and clears go to (the back
// buffer, a level of a render-target texture or of one face of a
// render-target cube, with the automatic depth surface, one of its own or
// none), float clears and the read-back of a target into system memory.
#include "platform/gfx/gl/GlDevice.h"

namespace gfx::gl {

// Only surfaces other than the back buffer and the automatic depth surface carry a reference taken
// by SetRenderTarget or SetDepthStencilSurface, so only those are released before both slots
// return to the defaults.
void GlDevice::RestoreDefaultTargets() {
    if (m_currentTarget && m_currentTarget != m_backBuffer) m_currentTarget->Release();
    if (m_currentDepth && m_currentDepth != m_depthSurface) m_currentDepth->Release();
    m_currentTarget = m_backBuffer;
    m_currentDepth = m_depthSurface;
    // The pointers are reset either way; the framebuffer is bound only once GL is loaded and the
    // back buffer's framebuffer exists.
    if (m_loaded && m_fbo) m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
}

void GlDevice::BindCurrentTarget() {
    if (!m_loaded) return;
    const Functions& gl = m_gl;
    // Only the exact pair of back buffer and automatic depth surface uses m_fbo. The back buffer
    // with any other depth goes through m_targetFbos, with the back buffer's colour storage as its
    // attachment.
    if (m_currentTarget == m_backBuffer && m_currentDepth == m_depthSurface) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return;
    }
    // The default colour is the back buffer's own storage at level 0: its texture when m_colorTex
    // is nonzero, else its renderbuffer.
    GlTargetFramebuffers::Attachment colour =
        m_colorTex ? GlTargetFramebuffers::Attachment{GL_TEXTURE_2D, m_colorTex, 0, GL_COLOR_ATTACHMENT0}
                   : GlTargetFramebuffers::Attachment{GL_RENDERBUFFER, m_colorRb, 0, GL_COLOR_ATTACHMENT0};
    if (const auto* level = dynamic_cast<const GlLevelSurface*>(m_currentTarget)) {
        colour = {GL_TEXTURE_2D, level->Store().Name(), GLint(level->Level()), GL_COLOR_ATTACHMENT0};
    } else if (const auto* face = dynamic_cast<const GlCubeFaceSurface*>(m_currentTarget)) {
        // The face index is added to the positive-X target in GL's face order; e.g. Face() 3 gives
        // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
        colour = {GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face->Face()), face->Store().Name(),
                  GLint(face->Level()), GL_COLOR_ATTACHMENT0};
    }
    // Depth stays an empty attachment when the current depth is null or of neither known kind, so
    // the framebuffer is built without depth.
    GlTargetFramebuffers::Attachment depth;
    GLuint depthName = 0;
    if (m_currentDepth == m_depthSurface) {
        depthName = m_depthRb;
    } else if (const auto* own = dynamic_cast<const GlDepthSurface*>(m_currentDepth)) {
        depthName = own->Renderbuffer();
    }
    // The attachment point comes from the depth surface's format through DepthAttachment, so the
    // same renderbuffer name can go to a different attachment point depending on that format.
    if (depthName) depth = {GL_RENDERBUFFER, depthName, 0, DepthAttachment(m_currentDepth->GetFormat())};
    m_targetFbos.Bind(gl, GL_FRAMEBUFFER, colour, depth);
}

void GlDevice::ForgetTargetTexture(GLuint name) {
    if (m_loaded) m_targetFbos.ForgetTexture(m_gl, name);
}

void GlDevice::ForgetTargetRenderbuffer(GLuint name) {
    if (m_loaded) m_targetFbos.ForgetRenderbuffer(m_gl, name);
}

// The unnamed argument is ignored; the rest go to m_draw unchanged.
Result GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t samples,
                                           uint32_t, bool discard, Surface** out) {
    return m_draw.CreateDepthStencilSurface(width, height, format, samples, discard, out);
}

Result GlDevice::SetRenderTarget(uint32_t index, Surface* surface) {
    // Only slot 0 is accepted, and only the back buffer or a 2D level or cube face whose store is
    // a render target; anything else returns InvalidCall with no state changed.
    if (index != 0 || !surface || !m_backBuffer) return Result::InvalidCall;
    const auto* level = dynamic_cast<const GlLevelSurface*>(surface);
    const auto* face = dynamic_cast<const GlCubeFaceSurface*>(surface);
    if (surface != m_backBuffer && !(level && level->Store().IsRenderTarget()) &&
        !(face && face->Store().IsRenderTarget()))
        return Result::InvalidCall;
    MakeCurrent();
    // The new reference is taken before the old one is released, so setting the same surface again
    // never lets its count reach zero in between.
    if (surface != m_backBuffer) surface->AddRef();
    if (m_currentTarget != m_backBuffer) m_currentTarget->Release();
    m_currentTarget = surface;
    BindCurrentTarget();
    // The viewport is reset to the whole new target with depth range 0..1; e.g. a 256 x 128 level
    // gives {0, 0, 256, 128}.
    m_viewport = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    ApplyViewport();
    return Result::Ok;
}

Result GlDevice::SetDepthStencilSurface(Surface* surface) {
    // Null is accepted and leaves the target without depth; otherwise only the automatic depth
    // surface or a GlDepthSurface.
    if (surface && surface != m_depthSurface && !dynamic_cast<GlDepthSurface*>(surface))
        return Result::InvalidCall;
    MakeCurrent();
    // As in SetRenderTarget, AddRef comes before Release so re-setting the current surface keeps
    // it alive.
    if (surface && surface != m_depthSurface) surface->AddRef();
    if (m_currentDepth && m_currentDepth != m_depthSurface) m_currentDepth->Release();
    m_currentDepth = surface;
    BindCurrentTarget();
    return Result::Ok;
}

Result GlDevice::ClearFloat(uint32_t count, const Rect* rects, uint32_t flags, const math::Vec4& color,
                            float z, uint32_t stencil) {
    // The vector's x, y, z and w become red, green, blue and alpha for ClearRgba.
    const float rgba[4] = {color.x, color.y, color.z, color.w};
    return ClearRgba(count, rects, flags, rgba, z, stencil);
}

// Binds one side of a copy and returns false, binding nothing, for a surface that is neither the
// back buffer nor a render-target 2D level; cube faces are refused here.
bool GlDevice::BindStretchSide(Surface* s, GLenum binding) {
    const Functions& gl = m_gl;
    if (s == m_backBuffer) {
        if (binding == GL_READ_FRAMEBUFFER) {
            BindReadable(); // a multisampled back buffer is resolved first
        } else {
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
        }
        return true;
    }
    const auto* level = dynamic_cast<const GlLevelSurface*>(s);
    if (!level || !level->Store().IsRenderTarget()) return false;
    // Colour only: the blit copies colour alone, so no depth is attached.
    m_targetFbos.Bind(
        gl, binding, {GL_TEXTURE_2D, level->Store().Name(), GLint(level->Level()), GL_COLOR_ATTACHMENT0}, {});
    return true;
}

Result GlDevice::StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                             TextureFilter filter) {
    // A surface is never copied onto itself, even between disjoint rectangles.
    if (!source || !dest || source == dest || !m_backBuffer) return Result::InvalidCall;
    if (filter != TextureFilter::Point && filter != TextureFilter::Linear) return Result::InvalidCall;
    // A null rectangle means the whole surface; a given one must be non-empty and inside it, right
    // and bottom exclusive, so {0, 0, 64, 64} fits a 64 x 64 surface and {0, 0, 65, 64} does not.
    auto area = [](const Rect* r, const Surface* s, Rect* out) {
        *out = r ? *r : Rect{0, 0, int32_t(s->Width()), int32_t(s->Height())};
        return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
               out->right <= int32_t(s->Width()) && out->bottom <= int32_t(s->Height());
    };
    Rect from, to;
    if (!area(sourceRect, source, &from) || !area(destRect, dest, &to)) return Result::InvalidCall;
    auto isTarget = [this](const Surface* s) {
        const auto* level = dynamic_cast<const GlLevelSurface*>(s);
        return s == m_backBuffer || (level && level->Store().IsRenderTarget());
    };
    // A multisampled back buffer cannot be drawn into by a copy.
    if (!isTarget(source) || !isTarget(dest) || (dest == m_backBuffer && m_resolveFbo))
        return Result::InvalidCall;
    // With m_coop not Ok every check above has still run, but the call reports success without
    // copying.
    if (m_coop != Coop::Ok) return Result::Ok;
    MakeCurrent();
    const Functions& gl = m_gl;
    // The scissor test would clip the blit, so it is turned off for the copy and back on
    // afterwards only if the applied state had it on.
    const bool scissorOn = m_states.Applied(RenderState::ScissorTestEnable) != 0;
    if (scissorOn) gl.Disable(GL_SCISSOR_TEST);
    BindStretchSide(source, GL_READ_FRAMEBUFFER);
    BindStretchSide(dest, GL_DRAW_FRAMEBUFFER);
    // Row 0 is the top on both sides, so the rectangles go over as they are.
    gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                       GL_COLOR_BUFFER_BIT, filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST);
    // The read and draw bindings were changed above; this puts the current target's framebuffer
    // back for later draws.
    BindCurrentTarget();
    if (scissorOn) gl.Enable(GL_SCISSOR_TEST);
    return Result::Ok;
}

// The back buffer goes into X8R8G8B8 or A8R8G8B8 memory through ReadPixels; a render-target level
// or cube face goes only into memory of its own format, read straight from the texture.
Result GlDevice::GetRenderTargetData(Surface* target, Surface* dest) {
    auto* memory = dynamic_cast<GlMemorySurface*>(dest);
    if (!target || !memory || target->Width() != memory->Width() || target->Height() != memory->Height())
        return Result::InvalidCall;
    if (target == m_backBuffer) {
        if (memory->GetFormat() != Format::X8R8G8B8 && memory->GetFormat() != Format::A8R8G8B8)
            return Result::InvalidCall;
        return ReadPixels(target, memory->Texels(), memory->Width());
    }
    // A level of a 2D render target or of one face of a render-target cube.
    const auto* level = dynamic_cast<const GlLevelSurface*>(target);
    const auto* face = dynamic_cast<const GlCubeFaceSurface*>(target);
    const GlTextureStore* store = level  ? static_cast<const GlTextureStore*>(&level->Store())
                                  : face ? static_cast<const GlTextureStore*>(&face->Store())
                                         : nullptr;
    if (!store || !store->IsRenderTarget() || target->GetFormat() != memory->GetFormat())
        return Result::InvalidCall;
    // Unlike StretchRect, a non-Ok m_coop is reported as DeviceLost, since the memory surface
    // would otherwise be left unfilled.
    if (m_coop != Coop::Ok) return Result::DeviceLost;
    MakeCurrent();
    const Functions& gl = m_gl;
    const GLenum image = face ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face->Face() : GL_TEXTURE_2D;
    // When level is null, face is not, because store was non-null above.
    const GLint mip = GLint(level ? level->Level() : face->Level());
    // The texture's row 0 is the top of the picture, as in memory; GL waits
    // for the drawing into it before it hands the texels out.
    m_draw.BindForUpdate(store->Target(), store->Name());
    // Every format here is 4 or 8 bytes a texel, so rows of 4-byte alignment need no padding.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    if (memory->GetFormat() == Format::R32F) {
        gl.GetTexImage(image, mip, GL_RED, GL_FLOAT, memory->Texels());
    } else if (memory->GetFormat() == Format::G16R16F) {
        // Two half floats a texel, red then green.
        gl.GetTexImage(image, mip, GL_RG, GL_HALF_FLOAT, memory->Texels());
    } else if (memory->GetFormat() == Format::A16B16G16R16F) {
        // Half floats in the memory order red, green, blue, alpha.
        gl.GetTexImage(image, mip, GL_RGBA, GL_HALF_FLOAT, memory->Texels());
    } else {
        // Any other format is read as BGRA with the reversed packed type: one 32-bit word per
        // texel, alpha in the top byte, as A8R8G8B8 lays it out.
        gl.GetTexImage(image, mip, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, memory->Texels());
    }
    return Result::Ok;
}

} // namespace gfx::gl
