/*
 * Fills the Functions table by asking SDL for each listed name with a gl prefix, and answers
 * extension questions from the driver's indexed extension list. Required entries make Load fail
 * when absent, optional ones may stay null, and call counting is attached only after every lookup
 * is done.
 */
#include "platform/gfx/gl/GlFunctions.h"

#include "platform/gfx/gl/GlCallCounter.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace gfx::gl {

// ZT_GL_LOAD stringizes each table name behind "gl", so GetString is looked up as glGetString; a
// required miss returns at once, leaving that entry and every later one null.
bool Functions::Load(const char** missing, bool countable) {
#define ZT_GL_LOAD(type, name)                                                                               \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                        \
    if (!name) {                                                                                             \
        if (missing) *missing = "gl" #name;                                                                  \
        return false;                                                                                        \
    }
    ZT_GL_FUNCTIONS(ZT_GL_LOAD)
#undef ZT_GL_LOAD
#define ZT_GL_LOAD_OPTIONAL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    ZT_GL_OPTIONAL_FUNCTIONS(ZT_GL_LOAD_OPTIONAL)
#undef ZT_GL_LOAD_OPTIONAL
    if (countable && CountingGlCalls()) WrapForCounting(this);
    return true;
}

// Walks the extensions by index and compares with strcmp, so only an exact, case-sensitive match
// counts and a shorter name that prefixes another does not. It calls GetIntegerv and GetStringi
// from this table, so Load must have succeeded first. A null entry is skipped, and with no
// extensions n stays 0 and the answer is false.
bool Functions::HasExtension(const char* ext) const {
    GLint n = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, ext) == 0) return true;
    }
    return false;
}

} // namespace gfx::gl
