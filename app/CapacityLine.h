// A line said when a fixed table refuses one more (no free item slot, a
// character that cannot be made): the first refusal of a world prints it,
// the later ones are only counted, and the world's close prints the count,
// so that a full table makes at most two lines a world instead of one a
// frame. Nothing is allocated.
#pragma once

#include <cstdint>

class CapacityLine {
  public:
    // The line is prefix, the refusal's detail, then suffix.
    constexpr CapacityLine(const char* prefix, const char* suffix) : m_pPrefix(prefix), m_pSuffix(suffix) {}

    // One refusal; the world's first is printed.
    void Refused(const char* detail = "");
    // At the world's close: "<line> (<n> times in this world)" when it was
    // refused more than once (with the first refusal's detail); the count
    // starts again.
    void EndWorld();
    uint32_t Count() const { return m_dwCount; }

  private:
    const char* m_pPrefix;
    const char* m_pSuffix;
    char m_szDetail[64] = {};
    uint32_t m_dwCount = 0;
};
