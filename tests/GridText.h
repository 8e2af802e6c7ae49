#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A w x h grid mesh as a text .x file for the loading tests and benchmarks: x along
// u, z along v, normals up, one material.
inline std::string GridText(int w, int h) {
    std::ostringstream s;
    s << "xof 0303txt 0032\nMesh Grid {\n " << w * h << ";\n";
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
            s << " " << x << ";0;" << z << (z == h - 1 && x == w - 1 ? ";;\n" : ";,\n");
    const int faces = (w - 1) * (h - 1) * 2;
    s << " " << faces << ";\n";
    int n = 0;
    for (int z = 0; z + 1 < h; ++z)
        for (int x = 0; x + 1 < w; ++x) {
            const int a = z * w + x, b = a + 1, c = a + w, d = c + 1;
            s << " 3;" << a << "," << c << "," << d << ";,\n";
            s << " 3;" << a << "," << d << "," << b << (++n, n * 2 == faces ? ";;\n" : ";,\n");
        }
    s << " MeshNormals { 1; 0;1;0;; " << faces << ";\n";
    for (int f = 0; f < faces; ++f)
        s << " 3;0,0,0" << (f == faces - 1 ? ";;\n" : ";,\n");
    s << " }\n MeshTextureCoords { " << w * h << ";\n";
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
            s << " " << float(x) / float(w - 1) << ";" << float(z) / float(h - 1)
              << (z == h - 1 && x == w - 1 ? ";;\n" : ";,\n");
    s << " }\n MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 8; 0;0;0;; 0;0;0;; "
         "TextureFilename { \"textures\\\\floor.tga\"; } } }\n}\n";
    return s.str();
}

// The grid mesh of w x h positions under a root with `bones` child frames;
// each row of positions is shared by two neighbouring bones. Matrices
// are written with decimals, which Assimp's reader needs.
inline std::string SkinnedGridText(int w, int h, int bones) {
    std::ostringstream s;
    s << "xof 0303txt 0032\nFrame Root {\n";
    for (int b = 0; b < bones; ++b)
        s << " Frame Bone" << b
          << " { FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0," << b
          << ".0,0.0,0.0,1.0;; } }\n";
    // The grid's mesh, its closing brace left for the skin.
    const std::string grid = GridText(w, h);
    const size_t header = grid.find('\n') + 1;
    s << grid.substr(header, grid.rfind('}') - header);
    s << " XSkinMeshHeader { 2; 6; " << bones << "; }\n";
    // Row z belongs to bone z * bones / h with weight 0.75, and to the next
    // bone with 0.25 (rows, so that the faces, written row by row, reach
    // the bones in order as a character's limbs do).
    std::vector<std::vector<int>> rows(static_cast<size_t>(bones));
    for (int z = 0; z < h; ++z) {
        const int b = z * bones / h;
        rows[size_t(b)].push_back(z);
        rows[size_t((b + 1) % bones)].push_back(-1 - z);
    }
    for (int b = 0; b < bones; ++b) {
        std::vector<std::pair<int, float>> influences;
        for (int code : rows[size_t(b)]) {
            const int z = code >= 0 ? code : -1 - code;
            for (int x = 0; x < w; ++x)
                influences.emplace_back(z * w + x, code >= 0 ? 0.75f : 0.25f);
        }
        s << " SkinWeights { \"Bone" << b << "\"; " << influences.size() << ";\n ";
        for (size_t i = 0; i < influences.size(); ++i)
            s << influences[i].first << (i + 1 == influences.size() ? ";\n " : ",");
        for (size_t i = 0; i < influences.size(); ++i)
            s << influences[i].second << (i + 1 == influences.size() ? ";\n" : ",");
        s << " 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0," << -b << ".0,0.0,0.0,1.0;; }\n";
    }
    s << " }\n}\n";
    return s.str();
}
