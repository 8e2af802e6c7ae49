// Rand()'s sequence on a state of its own: for draws that must leave the
// shared stream, and with it every seeded run, where it stands.
#pragma once

#include <cstdint>

namespace os {

class RandStream {
  public:
    void Seed(uint32_t seed) { m_dwState = seed; }
    int Next(); // 0..RAND_MAX_VALUE, as Rand()

  private:
    uint32_t m_dwState = 1;
};

} // namespace os
