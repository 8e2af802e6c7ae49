// Inside the GL effects: building a stage's source, compiling and linking,
// shared by the effects (GlEffect.cpp) and the worker that builds them ahead
// (GlEffectPreparation.cpp). Not for use outside platform/effect/gl.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/effect/EffectFile.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace effect::build {

// Reads the includes of an effect file from the file's own folder.
IncludeReader IncludesBeside(const std::string& file);

// An effect file's text read as an effect: the declarations and the whole
// GLSL source of each stage (vertex stages, then fragment stages, in the
// file's order); the reader's message when it is no effect.
struct ParsedEffect {
    bool ok = false;
    std::string error;
    EffectDecl decl;
    std::vector<std::string> vertexSources, fragmentSources;
};
ParsedEffect ParseEffect(std::string_view text, const std::string& file, const IncludeReader& include);
// The whole GLSL source of a stage: declarations, common code, the stage.
std::string StageSource(const EffectDecl& d, const CodeDecl& stage, bool vertexStage);
// The index of the stage of that name in the list (the reader made sure
// every pass names a stage the file declares).
size_t StageIndex(const std::vector<CodeDecl>& list, const std::string& name);
// Per stage, the index of the first stage of the list whose code is the
// same text. Passes whose two stages come out equal so link the same
// program (the sources differ only in the #line that names the stage's
// place, which matters to the compiler's messages alone).
std::vector<size_t> SameCode(const std::vector<CodeDecl>& stages);
// The compiled stage, or 0 with the compiler's log.
GLuint CompileStage(const gfx::gl::Functions& gl, GLenum type, const std::string& source, std::string* log);
// The two stages linked into a program, or 0 when they do not link; the
// stages stay the caller's.
GLuint LinkStages(const gfx::gl::Functions& gl, GLuint vertex, GLuint fragment);

struct PreparedStage {
    std::string source;
    bool ok = false;
    std::string log; // the compiler's, when it failed
};

struct PreparedProgram {
    std::string vertexSource, fragmentSource;
    GLuint program = 0; // 0: the two did not link
    bool taken = false;
};

// An include as the worker read it.
struct IncludeText {
    std::string name;
    bool read = false;
    std::string text;
};

// What the worker built for one effect file: the file read as an effect
// (with the texts it was read from), the compile result of every stage up
// to the first that failed, and the programs of the techniques
// FindNextValidTechnique would link from the start (every pass of each
// technique up to the first valid one). Stages and programs are found by
// source, so an effect made from a changed text builds the rest itself.
struct PreparedFile {
    bool read = false; // the file could be read; the rest is empty when not
    std::string text;
    std::vector<IncludeText> includes; // in the order the reader asked for them
    ParsedEffect parsed;
    std::vector<PreparedStage> stages;
    std::vector<PreparedProgram> programs;

    // The worker's reading of the file, moved out, when `text` is the text
    // it read and every include still reads as it did; false otherwise.
    bool TakeParse(std::string_view fileText, const std::string& file, ParsedEffect* out);
    const PreparedStage* Stage(const std::string& source) const;
    // The program linked from these sources, once; false when none was.
    bool TakeProgram(const std::string& vertexSource, const std::string& fragmentSource, GLuint* program);
    bool AllTaken() const;
    void DropStages() { stages = {}; }
    // Deletes the programs no effect took (the device's context current).
    void DeleteUntaken(const gfx::gl::Functions& gl);
};

// The preparation of `file` (as the effect names it, "fx\a.glfx") when it is
// one of the files being prepared: waits for the worker to finish it. Null
// when it is not, or when the preparation stopped before the file.
std::unique_ptr<PreparedFile> TakePreparedFile(const std::string& file);

} // namespace effect::build
