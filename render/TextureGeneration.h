// How many times the renderer has released its texture records. A texture
// id kept from before a release may name another texture after it, so a
// keeper of ids compares this number with the one it kept them under.
#pragma once

#include <cstdint>

uint32_t TextureRecordsGeneration();
