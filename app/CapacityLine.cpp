/*
 * Prints a world's first refusal and reports any repeats when the world closes.
 */
#include "app/CapacityLine.h"

#include <cstdio>

#include "app/Console.h"

void CapacityLine::Refused(const char* detail) {
    // Every call counts, but only the one that finds zero prints.
    if (m_dwCount++ > 0) return;
    std::snprintf(m_szDetail, sizeof m_szDetail, "%s", detail ? detail : "");
    g_Console.Printf("%s%s%s", m_pPrefix, m_szDetail, m_pSuffix);
}

void CapacityLine::EndWorld() {
    if (m_dwCount > 1)
        g_Console.Printf("%s%s%s (%u times in this world)", m_pPrefix, m_szDetail, m_pSuffix, m_dwCount);
    m_dwCount = 0;
    m_szDetail[0] = 0;
}
