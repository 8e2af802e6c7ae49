// Small path graphs made through the manager's own records, for the tests
// that look nodes up in them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "actors/paths/PathMgr.h"

namespace pathtest {

struct PlaceAt {
    uint32_t number;
    math::Vec3 position;
};

// A path with that identifier at the head of the manager's list; its nodes
// in the order given (each put at the head, so the last given comes first).
inline strPath& AddPath(CPathMgr& mgr, int a, int b, int c, std::initializer_list<PlaceAt> places) {
    strPath* p = mgr.NewPath();
    p->iId[0] = a;
    p->iId[1] = b;
    p->iId[2] = c;
    for (const PlaceAt& at : places) {
        strPlace* q = mgr.NewPlace(p);
        q->dwIndex = at.number;
        q->vPosition = at.position;
    }
    return *p;
}

inline bool HasPlace(const strPath* path, const strPlace* place) {
    for (const strPlace* q = path ? path->pFirst : nullptr; q; q = q->pNext)
        if (q == place) return true;
    return false;
}

} // namespace pathtest
