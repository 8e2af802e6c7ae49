// libFuzzer target: any bytes as "zt.cfg" rewritten by the launcher's start
// step. The first byte chooses the launcher's entry (the list of the sizes
// it offers); the rest is the file. The rewrite must keep every line (a
// size line changes its words, not its end mark), the file must then say so
// (a second rewrite changes nothing) and the size taken must be the entry's.
//
// The seeds (corpus/startup_config/) are the demo's zt.cfg behind a few
// entries, and files with CR, CR LF and no line end at all.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/StartupDialogs.h"
#include "game/GameStart.h"
#include "tests/fuzz/FuzzSupport.h"

namespace startup_config_fuzz {

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string Config() {
    std::ifstream in(fuzz::DataDirectoryPath() / "zt.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t LineEnds(const std::string& text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++n;
    return n;
}

ResolutionList Offered() {
    std::vector<DisplaySize> modes(std::begin(kLauncherSizes), std::end(kLauncherSizes));
    ResolutionList list;
    BuildResolutionList(list, modes, {1024, 768}, {1024, 768});
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({}), StartGameLayers(), true);
    (void)prepared;
    static const ResolutionList offered = Offered();
    if (size == 0) return 0;
    const int index = data[0] % int(offered.dwCount);
    fuzz::WriteInput("zt.cfg", data + 1, size - 1);
    g_ResolutionList = offered;
    screenwidth = 1024;
    screenheight = 768;
    ApplyResolution(g_ResolutionList, index);
    Check(screenwidth == offered.entries[index].dwWidth && screenheight == offered.entries[index].dwHeight);
    const std::string once = Config();
    Check(LineEnds(once) == LineEnds(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
    Check(UpdateConfigResolution());
    Check(Config() == once);
    return 0;
}

} // namespace startup_config_fuzz
