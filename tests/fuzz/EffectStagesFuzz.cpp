// libFuzzer target: any bytes as an effect file, assembled into the GLSL
// sources of its stages as the GL effect builds them before it compiles:
// every stage's whole source, the passes' stages found by name and the
// stages of equal code matched. Every pass of an effect read must name
// stages the file has, and a stage's match must be itself or one before
// it. An include gives a fixed piece of GLSL.
//
// The seeds (corpus/effect_stages/) are effects of data/fx.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/effect/gl/GlEffectBuild.h"

namespace effect_stages_fuzz {

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckMatches(const std::vector<effect::CodeDecl>& stages) {
    const std::vector<size_t> same = effect::build::SameCode(stages);
    Check(same.size() == stages.size());
    for (size_t i = 0; i < same.size(); ++i)
        Check(same[i] <= i && stages[same[i]].code == stages[i].code);
}

bool Names(const std::vector<effect::CodeDecl>& stages, const std::string& name) {
    for (const effect::CodeDecl& c : stages)
        if (c.name == name) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const effect::IncludeReader include = [](std::string_view, std::string* text) {
        *text = "vec4 lib() { return vec4(1.0); }\n";
        return true;
    };
    const effect::build::ParsedEffect parsed = effect::build::ParseEffect(
        std::string_view(reinterpret_cast<const char*>(data), size), "fx\\fuzz.glfx", include);
    if (!parsed.ok || parsed.decl.techniques.empty()) return 0;
    const effect::EffectDecl& d = parsed.decl;
    Check(parsed.vertexSources.size() == d.vertex.size() &&
          parsed.fragmentSources.size() == d.fragment.size());
    for (const effect::TechniqueDecl& t : d.techniques) {
        for (const effect::PassDecl& p : t.passes) {
            // The lookup runs to the name, so a name the file lacks would read past the list.
            Check(Names(d.vertex, p.vertex) && Names(d.fragment, p.fragment));
            Check(effect::build::StageIndex(d.vertex, p.vertex) < d.vertex.size());
            Check(effect::build::StageIndex(d.fragment, p.fragment) < d.fragment.size());
        }
    }
    CheckMatches(d.vertex);
    CheckMatches(d.fragment);
    return 0;
}

} // namespace effect_stages_fuzz
