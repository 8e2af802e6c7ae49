/*
 * Pure lookups for the Direct3D 9-style drawing layer. They give the byte layout of a flexible
 * vertex format, the sizes of texture rows and levels, the vertex counts of primitives, and the
 * starting values of stage and sampler states. None of these functions keeps any state.
 */
#include "platform/gfx/Draw.h"

namespace gfx {

// Offsets accumulate in a fixed order: position, blend weights, normal, diffuse, specular, then
// texture coordinates. Xyz|Diffuse|Tex1 gives position 0, diffuse 12, texCoord[0] 16 and stride
// 24. An unknown position kind returns a Layout with valid false.
fvf::Layout fvf::LayoutOf(uint32_t format) {
    Layout l;
    uint32_t offset = 0;
    switch (format & PositionMask) {
    case Xyz:
        l.position = 0;
        offset = 12;
        break;
    case XyzRhw:
        l.position = 0;
        l.preTransformed = true;
        offset = 16;
        break;
    case Xyzb1:
    case Xyzb2:
        l.position = 0;
        l.blendWeights = 12;
        l.blendWeightCount = (format & PositionMask) == Xyzb1 ? 1 : 2;
        offset = 12 + 4 * l.blendWeightCount;
        break;
    default:
        return l;
    }
    if (format & Normal) {
        l.normal = int32_t(offset);
        offset += 12;
    }
    if (format & Diffuse) {
        l.diffuse = int32_t(offset);
        offset += 4;
    }
    if (format & Specular) {
        l.specular = int32_t(offset);
        offset += 4;
    }
    l.texCount = (format & TexCountMask) >> TexCountShift;
    // A count above four returns a default Layout, with valid false and no offsets set.
    if (l.texCount > MaxTexCoords) return Layout();
    for (uint32_t t = 0; t < l.texCount; ++t) {
        l.texCoord[t] = int32_t(offset);
        offset += 8;
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

uint32_t TexelBytes(Format f) {
    return f == Format::A16B16G16R16F ? 8 : 4;
}

uint32_t LevelPitch(Format f, uint32_t width) {
    if (!IsCompressed(f)) return width * TexelBytes(f);
    // Compressed widths round up to 4-texel blocks: a Dxt1 level 10 wide is 3 blocks × 8 = 24
    // bytes a row, and other compressed formats take 16 bytes a block.
    return ((width + 3) / 4) * (f == Format::Dxt1 ? 8 : 16);
}

uint64_t LevelBytes(Format f, uint32_t width, uint32_t height) {
    // Compressed heights round up to block rows the same way, so a height of 10 gives 3 rows.
    const uint64_t rows = IsCompressed(f) ? (height + 3) / 4 : height;
    return rows * LevelPitch(f, width);
}

uint32_t VertexCount(PrimitiveType type, uint32_t count) {
    // A count of 0 returns 0, so strips and fans do not report 1 or 2 vertices. Two triangle-strip
    // primitives need 4 vertices, and an unknown type gives 0.
    if (count == 0) return 0;
    switch (type) {
    case PrimitiveType::PointList:
        return count;
    case PrimitiveType::LineList:
        return count * 2;
    case PrimitiveType::LineStrip:
        return count + 1;
    case PrimitiveType::TriangleList:
        return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
        return count + 2;
    }
    return 0;
}

uint32_t DefaultStageState(uint32_t stage, TextureStageState s) {
    switch (s) {
    case TextureStageState::ColorOp:
        // Only stage 0 is enabled by default. It modulates the texture by the current colour and
        // takes the texture's alpha, and each stage reads its own texture coordinate set.
        return StateValue(stage == 0 ? TextureOp::Modulate : TextureOp::Disable);
    case TextureStageState::AlphaOp:
        return StateValue(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
    case TextureStageState::ColorArg1:
    case TextureStageState::AlphaArg1:
        return texarg::Texture;
    case TextureStageState::ColorArg2:
    case TextureStageState::AlphaArg2:
        return texarg::Current;
    case TextureStageState::TexCoordIndex:
        return stage;
    case TextureStageState::Count:
        break;
    }
    return 0;
}

uint32_t DefaultSamplerState(SamplerState s) {
    switch (s) {
    case SamplerState::AddressU:
    case SamplerState::AddressV:
        return StateValue(TextureAddress::Wrap);
    case SamplerState::MagFilter:
    case SamplerState::MinFilter:
        return StateValue(TextureFilter::Point);
    case SamplerState::MipFilter:
        return StateValue(TextureFilter::None);
    case SamplerState::MipMapLodBias:
        // The bias is stored as the bit pattern of 0.0f.
        return FloatState(0.0f);
    case SamplerState::MaxAnisotropy:
        return 1;
    case SamplerState::Count:
        break;
    }
    return 0;
}

} // namespace gfx
