// Counts the heap allocations made while a scope runs, each told apart by
// who asked for it: the program's own code (the test executable, through
// malloc, operator new or a standard container) or a library it calls (the
// GL driver, SDL, OpenAL). Every allocation of the process is seen, through
// the address sanitizer's allocation hook; the first caller outside the
// sanitizer and the C and C++ runtimes decides. Built without the address
// sanitizer, Available() is false and nothing is counted.
//
//   AllocationCount count;
//   count.Start(); DoTheFrame(); count.Stop();
//   EXPECT_EQ(count.Ours(), 0u) << count.FirstOfOurs();
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>

// The sanitizer runtime's (GCC ships no header of it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

class AllocationCount {
  public:
    static constexpr bool Available() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

    void Start() {
        State& s = S();
        s.ours = s.libraries = 0;
        s.firstOfOurs[0] = 0;
#if defined(__SANITIZE_ADDRESS__)
        Install();
#endif
        s.counting = true;
    }
    void Stop() {
        S().counting = false;
    }
    uint64_t Ours() const {
        return S().ours;
    }
    uint64_t Libraries() const {
        return S().libraries;
    }
    // The call stack of the first allocation of our own code, one address
    // and object file a line (empty when none).
    std::string FirstOfOurs() const {
        return S().firstOfOurs;
    }

  private:
    struct State {
        bool counting = false;
        bool installed = false;
        uint64_t ours = 0, libraries = 0;
        char firstOfOurs[2048] = {};
    };
    static State& S() {
        static State s;
        return s;
    }

#if defined(__SANITIZE_ADDRESS__)
    static const void* Base(const void* address) {
        Dl_info info{};
        return dladdr(address, &info) ? info.dli_fbase : nullptr;
    }
    static bool IsRuntime(const void* address) {
        Dl_info info{};
        if (!dladdr(address, &info) || !info.dli_fname) return false;
        const char* file = std::strrchr(info.dli_fname, '/');
        file = file ? file + 1 : info.dli_fname;
        for (const char* runtime : {"libasan.so", "libc.so", "libstdc++.so", "libgcc_s.so", "libubsan.so"})
            if (std::strncmp(file, runtime, std::strlen(runtime)) == 0) return true;
        return false;
    }
    static void OnMalloc(const volatile void*, size_t) {
        State& s = S();
        static thread_local bool inside = false;
        if (!s.counting || inside) return;
        inside = true;
        void* frames[64];
        const int n = backtrace(frames, 64);
        // Past the sanitizer's own backtrace, this hook (in the executable)
        // and the sanitizer's allocator, then past the runtimes (operator
        // new, strdup) to the caller.
        const void* self = Base(reinterpret_cast<const void*>(&OnMalloc));
        int i = 0;
        while (i < n && Base(frames[i]) != self)
            ++i;
        while (i < n && Base(frames[i]) == self)
            ++i;
        while (i < n && IsRuntime(frames[i]))
            ++i;
        const bool ours = i < n && Base(frames[i]) == self;
        if (ours) {
            if (s.ours++ == 0) Describe(frames + i, n - i, s.firstOfOurs, sizeof s.firstOfOurs);
        } else {
            ++s.libraries;
        }
        inside = false;
    }
    static void OnFree(const volatile void*) {}
    static void Describe(void* const* frames, int n, char* out, size_t size) {
        size_t used = 0;
        for (int i = 0; i < n && used + 1 < size; ++i) {
            Dl_info info{};
            const bool known = dladdr(frames[i], &info) != 0;
            const int w = std::snprintf(out + used, size - used, "%p %s %s\n", frames[i],
                                        known && info.dli_fname ? info.dli_fname : "?",
                                        known && info.dli_sname ? info.dli_sname : "");
            if (w < 0) break;
            used += size_t(w);
        }
    }
    static void Install() {
        State& s = S();
        if (s.installed) return;
        // The unwinder loads what it needs at its first use: before counting.
        void* warm[4];
        backtrace(warm, 4);
        __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
        s.installed = true;
    }
#endif
};
