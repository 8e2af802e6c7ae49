// Object references in the save blocks' field lists (app/SaveIo.h): an engine
// object is written as its 12-byte PESEL, zeros for none, and read back as the
// live object with that PESEL, null for none.
#pragma once

#include "app/SaveIo.h"
#include "world/ObjectApi.h"

namespace saveio {

inline void Ref(Writer& out, ObjectRecord*& h) {
    FileWritePesel(out.File(), h);
}

inline void Ref(Reader& in, ObjectRecord*& h) {
    FileReadPesel(in.File(), &h);
}

inline void Ref(Collector& fields, ObjectRecord*& h) {
    fields.Raw(&h, sizeof h);
}

} // namespace saveio
