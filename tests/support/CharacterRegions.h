// The demo character in its region colours: the tests that run the game put
// on the body textures that paint each arm, each leg and the torso one loud
// colour of its own (tools/gen_character.py writes them beside the model, in
// models/manekin/regions/, under an extension the renderer does not list),
// so that a picture tells the left arm from the right and a leg from an arm
// (tests/integration/CharacterColours.h), whatever clothes the cast wears.
#pragma once

#include <filesystem>
#include <string>

namespace support {

inline void WearRegionColours(const std::filesystem::path& dataDir) {
    namespace fs = std::filesystem;
    const fs::path folder = dataDir / "models" / "manekin";
    if (!fs::is_directory(folder / "regions")) return;
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "regions")) {
        if (e.path().extension() != ".rgn") continue;
        fs::copy_file(e.path(), folder / (e.path().stem().string() + ".tga"),
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace support
