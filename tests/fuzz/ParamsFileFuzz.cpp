// libFuzzer target: any bytes as an inertia-tensor file. The reader must
// finish every input without a crash, a read outside its data, a write
// outside a field or a count beyond the largest mesh. The data directory is
// the process's own and goes at exit.
//
// Build as tests/fuzz/CMakeLists.txt shows, then:
//   build-fuzz/tests/fuzz/fuzz_params_file -max_total_time=60 /tmp/found tests/fuzz/corpus/params_file
#include <cstdlib>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParamsFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PrepareDataDirectory({});
    static ERigidBodyParametersMgr mgr;
    if (!paramsfuzz::Feed(mgr, data, size)) std::abort();
    return 0;
}
