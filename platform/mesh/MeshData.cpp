/*
 * Turns parsed .x meshes into the engine's static vertex layout, then builds its subset table and
 * bounds. AppendMesh welds each mesh's face corners into vertices by (position, normal) pair and
 * gathers three indices and one material per face into scratch arrays. SortFacesAndFinish then
 * stably sorts the faces by material into the MeshData and calls BuildAttributeTable and
 * ComputeBounds, which need grouped faces and final vertices. BuildMeshData runs this over every
 * mesh of a file with each mesh's frame transform and rejects results that are not finite.
 * BuildSingleMeshData does it for one mesh and also reports each vertex's file position, and
 * ToXMesh converts a MeshData back into one .x mesh.
 */
#include "platform/mesh/MeshData.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "platform/math/Math.h"

namespace mesh {

namespace {

// A face corner as the file indexes it; two corners with equal fields share one vertex.
struct Corner {
    uint32_t position;
    uint32_t normal; // ~0 without normals
    bool operator==(const Corner&) const = default;
};

// The position goes into the high bits and the normal index is XORed into the low ones.
struct CornerHash {
    size_t operator()(const Corner& c) const { return (size_t(c.position) << 32) ^ c.normal; }
};

// Appends the mesh's vertices, moved by world, and its faces (three vertex
// indices and one attribute each), recording each new vertex's position.
void AppendMesh(const XMesh& m, const math::Matrix& world, uint32_t firstMaterial, MeshData* d,
                std::vector<uint32_t>* indices, std::vector<uint32_t>* attributes,
                std::vector<uint32_t>* vertexPositions) {
    // Most positions keep one normal: the first (position, normal) of each
    // position is found by index, only further normals of a position go
    // through the hash.
    std::vector<Corner> first(m.positions.size(), Corner{~0u, ~0u});
    // The vertex made for first[p]; it is meaningful only once first[p].position has been set.
    std::vector<uint32_t> firstVertex(m.positions.size());
    std::unordered_map<Corner, uint32_t, CornerHash> seen;
    // Normal indices count only when there is one per face corner. Otherwise every corner's normal
    // is ~0, corners weld by position alone and no vertex gets a normal.
    const bool hasNormals = m.normalFaces.size() == m.faces.size();
    for (size_t i = 0; i < m.faces.size(); ++i) {
        Corner c{m.faces[i], hasNormals ? m.normalFaces[i] : ~0u};
        uint32_t vertex;
        bool inserted;
        // First use of this position: record the corner and take the next vertex index. Example:
        // faces {0,1,2, 2,1,3} with equal normal indices give vertices 0 to 3, and the second
        // corner on position 2 reuses vertex 2. A later corner (2, 7) would go to the hash and
        // become vertex 4.
        if (first[c.position].position == ~0u) {
            first[c.position] = c;
            firstVertex[c.position] = vertex = uint32_t(d->vertices.size());
            inserted = true;
        } else if (first[c.position] == c) {
            vertex = firstVertex[c.position];
            inserted = false;
        } else {
            auto [it, added] = seen.emplace(c, uint32_t(d->vertices.size()));
            vertex = it->second;
            inserted = added;
        }
        if (inserted) {
            Vertex v;
            // The position is divided by w. The normal is renormalised because scaling changes its
            // length, while tangent and binormal are transformed but not renormalised. Texture
            // coordinates, colours, tangents and binormals are indexed by position and are taken
            // only when the file's array reaches that position.
            v.position = math::Vec3TransformCoord(m.positions[c.position], world);
            if (hasNormals)
                v.normal = math::Vec3Normalize(math::Vec3TransformNormal(m.normals[c.normal], world));
            if (c.position < m.texCoords.size()) v.uv = m.texCoords[c.position];
            if (c.position < m.colors.size()) v.color = m.colors[c.position];
            if (c.position < m.tangents.size())
                v.tangent = math::Vec3TransformNormal(m.tangents[c.position], world);
            if (c.position < m.binormals.size())
                v.binormal = math::Vec3TransformNormal(m.binormals[c.position], world);
            d->vertices.push_back(v);
            if (vertexPositions) vertexPositions->push_back(c.position);
        }
        indices->push_back(vertex);
    }
    // One attribute per triangle, offset by firstMaterial so merged meshes point into the combined
    // material list. Triangles beyond faceMaterials take the mesh's first material.
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        attributes->push_back(firstMaterial + (t < m.faceMaterials.size() ? m.faceMaterials[t] : 0));
}

// Faces sorted by material, keeping the file's order within a material, then
// the attribute table and bounds.
void SortFacesAndFinish(const std::vector<uint32_t>& indices, const std::vector<uint32_t>& attributes,
                        MeshData* d) {
    // order holds face indices, and stable_sort keeps file order among equal materials. Example:
    // attributes {1, 0, 1} give order {1, 0, 2}, so face 1's three indices are copied first.
    std::vector<uint32_t> order(attributes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
    d->indices.reserve(indices.size());
    d->attributes.reserve(attributes.size());
    for (uint32_t f : order) {
        d->indices.insert(d->indices.end(), indices.begin() + 3 * f, indices.begin() + 3 * f + 3);
        d->attributes.push_back(attributes[f]);
    }
    // Both run after the copy: the table needs faces grouped by attribute, and the bounds need the
    // final vertices.
    BuildAttributeTable(d);
    ComputeBounds(d);
}

bool IsFinite(const math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsVertexFinite(const Vertex& v) {
    return IsFinite(v.position) && IsFinite(v.normal) && IsFinite(v.tangent) && IsFinite(v.binormal);
}

// Frame label for error text. An index outside the frame list reads "(top level)" and an empty
// name reads "(unnamed)".
std::string FrameName(const XFile& file, int frame) {
    if (frame < 0 || frame >= int(file.frames.size())) return "(top level)";
    return file.frames[frame].name.empty() ? "(unnamed)" : file.frames[frame].name;
}

// A mesh without materials still gets one default material, so its faces' attribute 0 and the next
// mesh's firstMaterial stay correct.
void AddMaterials(const XMesh& m, MeshData* d) {
    if (m.materials.empty())
        d->materials.push_back(XMaterial{});
    else
        d->materials.insert(d->materials.end(), m.materials.begin(), m.materials.end());
}

} // namespace

bool BoundsFinite(const MeshData& d) {
    // The radius squares the coordinates, so it overflows first.
    return IsFinite(d.boxMin) && IsFinite(d.boxMax) && std::isfinite(d.radius);
}

bool BuildMeshData(const XFile& file, std::string_view fileName, MeshData* out, std::string* error) {
    MeshData d;
    std::vector<uint32_t> indices, attributes;
    for (const XMesh& m : file.meshes) {
        if (m.faces.empty()) continue;
        // Only this mesh's new vertices are checked below; earlier meshes have already passed.
        const size_t meshStart = d.vertices.size();
        // Taken before AddMaterials so this mesh's material 0 maps to its own first entry in
        // d.materials.
        const uint32_t firstMaterial = uint32_t(d.materials.size());
        AddMaterials(m, &d);
        AppendMesh(m, FrameWorldMatrix(file, m.frame), firstMaterial, &d, &indices, &attributes, nullptr);
        // Finite numbers whose product overflows: a mesh with such vertices
        // has no box, no radius and no cache that reads back.
        if (!std::all_of(d.vertices.begin() + ptrdiff_t(meshStart), d.vertices.end(), IsVertexFinite)) {
            if (error)
                *error = std::string(fileName) + ": frame " + FrameName(file, m.frame) +
                         ": vertices not finite once transformed";
            return false;
        }
    }
    // One attribute is pushed per triangle, so an empty list means every mesh was skipped for
    // having no faces.
    if (attributes.empty()) {
        if (error) *error = std::string(fileName) + ": no mesh with faces";
        return false;
    }
    SortFacesAndFinish(indices, attributes, &d);
    // Finite vertices can still give an infinite radius because ComputeBounds squares the
    // coordinates. out is written only after every check passes and otherwise keeps its old value.
    if (!BoundsFinite(d)) {
        if (error) *error = std::string(fileName) + ": bounds not finite";
        return false;
    }
    *out = std::move(d);
    return true;
}

// The same pipeline with math::Matrix{} as the transform, material offset 0 and no finiteness
// checks. positions receives the file position index of each vertex, in vertex order.
bool BuildSingleMeshData(const XMesh& m, MeshData* out, std::vector<uint32_t>* vertexPositions) {
    if (m.faces.empty()) return false;
    MeshData d;
    std::vector<uint32_t> indices, attributes, positions;
    AddMaterials(m, &d);
    AppendMesh(m, math::Matrix{}, 0, &d, &indices, &attributes, &positions);
    SortFacesAndFinish(indices, attributes, &d);
    *out = std::move(d);
    *vertexPositions = std::move(positions);
    return true;
}

// Expects faces grouped by attribute; an attribute that appears in two separate runs gets two
// ranges. Example: a run whose corners use vertices 4 and 9 gets vertexStart 4 and vertexCount 6,
// even if vertices 5 to 8 belong to other materials.
template <typename D> void BuildAttributeTable(D* d) {
    d->attributeTable.clear();
    for (uint32_t f = 0; f < d->attributes.size();) {
        AttributeRange r;
        r.attribId = d->attributes[f];
        r.faceStart = f;
        uint32_t lo = ~0u, hi = 0;
        while (f < d->attributes.size() && d->attributes[f] == r.attribId) {
            for (int k = 0; k < 3; ++k) {
                lo = std::min(lo, d->indices[3 * f + k]);
                hi = std::max(hi, d->indices[3 * f + k]);
            }
            ++f;
        }
        r.faceCount = f - r.faceStart;
        r.vertexStart = lo;
        r.vertexCount = hi - lo + 1;
        d->attributeTable.push_back(r);
    }
}

// Each vertex becomes its own position, so faces and normalFaces both equal the vertex indices and
// every per-position array has one entry per vertex. faceMaterials follows the sorted face order.
XMesh ToXMesh(const MeshData& d) {
    XMesh m;
    m.name = "mesh";
    const size_t n = d.vertices.size();
    m.positions.resize(n);
    m.normals.resize(n);
    m.tangents.resize(n);
    m.binormals.resize(n);
    m.texCoords.resize(n);
    m.colors.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = d.vertices[i];
        m.positions[i] = v.position;
        m.normals[i] = v.normal;
        m.tangents[i] = v.tangent;
        m.binormals[i] = v.binormal;
        m.texCoords[i] = v.uv;
        m.colors[i] = v.color;
    }
    m.faces = d.indices;
    m.normalFaces = d.indices;
    m.faceMaterials = d.attributes;
    m.materials = d.materials;
    return m;
}

// An empty mesh gets a zero box and radius. The radius is measured from the model origin, not from
// the box centre; the largest squared length is kept and its root taken once.
template <typename D> void ComputeBounds(D* d) {
    if (d->vertices.empty()) {
        d->boxMin = d->boxMax = {};
        d->radius = 0;
        return;
    }
    d->boxMin = d->boxMax = d->vertices[0].position;
    float r2 = 0;
    for (const auto& v : d->vertices) {
        d->boxMin = math::Vec3Minimize(d->boxMin, v.position);
        d->boxMax = math::Vec3Maximize(d->boxMax, v.position);
        r2 = std::max(r2, math::Vec3LengthSq(v.position));
    }
    d->radius = std::sqrt(r2);
}

// The templates are defined in this file, so these instantiations are what other files link
// against for both vertex layouts.
template void BuildAttributeTable(MeshData*);
template void BuildAttributeTable(SkinnedMeshData*);
template void ComputeBounds(MeshData*);
template void ComputeBounds(SkinnedMeshData*);

// The box and radius are left unchanged, so ComputeBounds must run again after the move.
void TranslateVertices(MeshData* d, const math::Vec3& offset) {
    for (Vertex& v : d->vertices)
        v.position += offset;
}

} // namespace mesh
