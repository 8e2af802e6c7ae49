/*
 * Turns the engine's file names into absolute paths under one start directory, and builds the file
 * operations on that resolver: opens, existence tests, copies, directory creation, whole-file
 * reads and directory listings. ResolvePath first tries the name exactly as written, then walks it
 * component by component, matching entries without regard to case. Whole-file reads and opens that
 * read bump counters kept per thread. Also provides a monotonic clock, calendar time, and a linear
 * congruential generator shared by all threads through one relaxed atomic state; RandMany steps
 * that state ahead with precomputed jumps.
 */
#include "platform/os/Os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/os/RandStream.h"

namespace os {
namespace {

// The text table resolves its file during static initialisation, before
// dynamic initialisers of this file may have run: the mutex is
// constant-initialised and the directory built on first use.
constinit std::mutex g_dirMutex;
// A function-local static, so it is built on the first call whatever the order of static
// initialisation. Empty means not yet fixed; callers hold g_dirMutex.
std::string& StartDir() {
    static std::string dir;
    return dir;
}

std::string CurrentDirectory() {
    char buf[4096];
    // On failure the base is ".", so names resolve against whatever directory the process is in at
    // each use.
    if (!getcwd(buf, sizeof buf)) return ".";
    return buf;
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals component without regard to case; an
// exact match wins so that names differing only in case stay reachable.
bool FindEntryNoCase(const std::string& dir, std::string_view component, std::string& out) {
    // An empty dir is the root: absolute names start from an empty path, and ".." can cut a path
    // down to nothing.
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return false;
    bool found = false;
    std::string best;
    // The first case-insensitive match is only remembered, so a later exact entry can still
    // replace it. With entries "Data" then "data" and component "data", "Data" is noted first,
    // then "data" wins and ends the scan.
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == component) {
            best = name;
            found = true;
            break;
        }
        if (!found && EqualNoCase(name, component)) {
            best = name;
            found = true;
        }
    }
    closedir(d);
    if (found) out = best;
    return found;
}

// Per thread, so they are counted without locking.
thread_local uint64_t t_fileReads = 0;
thread_local char t_lastFileRead[256] = {};

void CountFileRead(std::string_view name) {
    ++t_fileReads;
    // Names longer than 255 bytes are cut, and the copy always ends in a NUL.
    const size_t n = std::min(name.size(), sizeof t_lastFileRead - 1);
    std::memcpy(t_lastFileRead, name.data(), n);
    t_lastFileRead[n] = 0;
}

// Reads with one read of the size fstat gives (more only when the kernel
// hands back less). Non-blocking, so that a FIFO given as a name cannot hang.
template <typename Bytes> bool ReadWhole(std::string_view name, Bytes* out, size_t maxBytes) {
    // Cleared first, so out is empty on every failing path, including the early ones.
    out->clear();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    // Counted before the open, so a name that fails to open still counts as a read.
    CountFileRead(name);
    const int fd = open(ResolvePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    int failure = 0;
    // failure keeps the errno to report; each check runs only when the ones before it passed.
    if (fstat(fd, &st) != 0)
        failure = errno;
    else if (!S_ISREG(st.st_mode))
        failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (uint64_t(st.st_size) > maxBytes)
        failure = EFBIG;
    size_t got = 0;
    if (!failure) {
        try {
            out->resize(size_t(st.st_size));
        } catch (const std::exception&) { // bad_alloc, or beyond what the container holds
            failure = ENOMEM;
        }
    }
    if (!failure) {
        // Reads stop at the size fstat gave, so bytes appended after that are left out. A read of
        // zero before that point means the file shrank, reported as EIO.
        while (got < out->size()) {
            const ssize_t n = read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure = n < 0 ? errno : EIO;
                break;
            }
            got += size_t(n);
        }
    }
    // Closed before errno is set, so that the close cannot overwrite the reason.
    close(fd);
    if (!failure) return true;
    out->clear();
    errno = failure;
    return false;
}

} // namespace

// Only 'A' to 'Z' are folded, by adding 32 ('Q', 81, becomes 'q', 113); bytes from 128 up must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

const std::string& StartDirectory() {
    std::lock_guard lock(g_dirMutex);
    // Unless SetStartDirectory ran first, the first call fixes the current directory as the start,
    // and later chdir calls do not move it.
    if (StartDir().empty()) StartDir() = CurrentDirectory();
    return StartDir();
}

void SetStartDirectory(std::string_view dir) {
    std::string d(dir);
    // A relative dir is taken from the current directory and trailing slashes are trimmed, except
    // for "/" alone: "data/" from /home/g gives "/home/g/data", and "" gives the current
    // directory.
    if (d.empty() || d[0] != '/') d = CurrentDirectory() + "/" + d;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    std::lock_guard lock(g_dirMutex);
    StartDir() = d;
}

namespace {
// Appends the components of a '/'-separated name to path, "." and ".."
// taken lexically. With lookUp, each component that does not exist as given
// is matched without regard to case; once one is missing, the rest is kept
// as given.
std::string AppendComponents(std::string path, const std::string& n, bool lookUp) {
    // Without lookUp, every component counts as missing from the start, so the pass makes no
    // system calls.
    bool missing = !lookUp;
    size_t pos = 0;
    // "<=" handles the text after the last '/' (or a name with no '/'); pos then passes the end.
    // Empty components, from "//" or a trailing '/', are skipped.
    while (pos <= n.size()) {
        size_t next = n.find('/', pos);
        if (next == std::string::npos) next = n.size();
        std::string_view comp(n.data() + pos, next - pos);
        pos = next + 1;
        if (comp.empty() || comp == ".") continue;
        // Lexical: links are not followed. Above the root the path stays at the root: "/g" with
        // "../../x" goes "/g", "", "", then "/x".
        if (comp == "..") {
            size_t cut = path.rfind('/');
            path = cut == std::string::npos ? std::string() : path.substr(0, cut);
            continue;
        }
        std::string actual(comp);
        // A directory is scanned only when the name as given is absent. Once no entry matches, the
        // parent of every later component does not exist, so the rest is appended unchecked.
        if (!missing && !Exists(path + "/" + actual)) {
            if (!FindEntryNoCase(path, comp, actual)) missing = true;
        }
        path += "/";
        path += actual;
    }
    return path.empty() ? "/" : path;
}
} // namespace

// The name as written is tried first with one stat: it nearly always has the
// right letter case, and then every component exists as given, which is what
// the walk would find too.
std::string ResolvePath(std::string_view name) {
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    // Absolute names start from an empty base, so their components are appended under "/".
    const std::string base = (!n.empty() && n[0] == '/') ? std::string() : StartDirectory();
    std::string written = AppendComponents(base, n, false);
    if (Exists(written)) return written;
    // Reached only when the name as written does not exist; the scans then fix the case of each
    // component in turn.
    return AppendComponents(base, n, true);
}

uint64_t FileReadsOnThisThread() {
    return t_fileReads;
}

const char* LastFileReadOnThisThread() {
    return t_lastFileRead;
}

std::FILE* OpenFile(std::string_view name, const char* mode) {
    if (name.empty()) return nullptr;
    // Modes with 'r' or '+' read ("r", "r+", "w+", "a+"); plain "w" and "a" opens are not counted.
    if (mode && (std::strchr(mode, 'r') || std::strchr(mode, '+'))) CountFileRead(name);
    return std::fopen(ResolvePath(name).c_str(), mode);
}

bool File::Close() {
    if (!m_f) return false;
    // The pointer is nulled even when fclose fails, since the stream is released either way; a
    // second Close returns false.
    const bool ok = std::fclose(m_f) == 0;
    m_f = nullptr;
    return ok;
}

bool FileUnlinked(std::FILE* file) {
    struct stat st {};
    // A null file, or one fstat cannot describe, also counts as unlinked, so the caller opens the
    // name anew.
    return !file || fstat(fileno(file), &st) != 0 || st.st_nlink == 0;
}

bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    const std::string path = ResolvePath(name);
    struct stat st {};
    // access checks the process's real user rather than the effective one.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool DirectoryExists(std::string_view name) {
    return !name.empty() && IsDir(ResolvePath(name));
}

bool DeleteFile(std::string_view name) {
    if (name.empty()) return false;
    return unlink(ResolvePath(name).c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
    std::string dst = ResolvePath(to);
    if (!overwrite && Exists(dst)) return false;
    File in = Open(from, "rb");
    if (!in) return false;
    // The destination is already resolved, so it is opened with fopen directly rather than through
    // Open.
    File out(std::fopen(dst.c_str(), "wb"));
    if (!out) return false;
    char buf[65536];
    bool ok = true;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
        if (std::fwrite(buf, 1, n, out.get()) != n) {
            ok = false;
            break;
        }
    }
    // fread returns 0 on error as well as at end of file, so only ferror tells the two apart.
    if (std::ferror(in.get())) ok = false; // a directory, or a failing disk
    // Close reports a failing final flush, such as a full disk, even when every fwrite fit into
    // the stream's buffer.
    return out.Close() && ok;
}

bool CreateDirectory(std::string_view name) {
    std::string path = ResolvePath(name);
    // Makes each prefix that ends at a '/' or at the end, skipping the leading '/': "/a/b" makes
    // "/a", then "/a/b". An existing file at the path leaves IsDir false, so the call fails.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (!IsDir(part) && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return IsDir(path);
}

bool CanWriteDirectory(std::string_view dir, std::string* reason) {
    // The process id keeps concurrent processes apart; with O_EXCL, a leftover file of that name
    // also makes the probe fail.
    const std::string probe = ResolvePath(dir) + "/.zt-write-probe-" + std::to_string(getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

long long FileSize(std::string_view name) {
    struct stat st {};
    if (name.empty() || stat(ResolvePath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

long long FileModifiedTime(std::string_view name) {
    struct stat st {};
    if (name.empty() || stat(ResolvePath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Seconds and nanoseconds joined into one signed 64-bit count, which holds until about the
    // year 2262.
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

bool ReadWholeFile(std::string_view name, std::string* out, size_t maxBytes) {
    return ReadWhole(name, out, maxBytes);
}

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>* out, size_t maxBytes) {
    return ReadWhole(name, out, maxBytes);
}

void FileBytes::clear() {
    // A mapping is released from its own start and length, not from data_, which may lie up to 2
    // MiB inside it.
    if (mapping_)
        munmap(mapping_, mappingBytes_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingBytes_ = 0;
}

void FileBytes::resize(size_t n) {
    // Old contents are dropped first, so a resize never keeps bytes.
    clear();
    if (n == 0) return;
    constexpr size_t kHugePage = size_t(2) << 20;
    if (n < kHugePage) {
        data_ = static_cast<char*>(std::malloc(n));
        if (!data_) throw std::bad_alloc();
        size_ = n;
        return;
    }
    // One huge page more than needed, so that the bytes can start on a
    // huge-page boundary.
    if (n > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
    // Rounds n plus one spare huge page up to whole huge pages: for n = 3 MiB, 7 MiB − 1 rounds
    // down to 6 MiB, enough for up to 2 MiB skipped for alignment plus 4 MiB of pages.
    const size_t bytes = (n + 2 * kHugePage - 1) & ~(kHugePage - 1);
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    // The mapping's start rounded up to the next 2 MiB boundary.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) &
                                            ~uintptr_t(kHugePage - 1));
    // n rounded up to whole huge pages; the spare page keeps this range inside the mapping.
    madvise(aligned, (n + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE); // a hint: 4 KiB pages otherwise
    mapping_ = mapping;
    mappingBytes_ = bytes;
    data_ = aligned;
    size_ = n;
}

bool ReadWholeFile(std::string_view name, FileBytes* out, size_t maxBytes) {
    return ReadWhole(name, out, maxBytes);
}

bool WildcardMatch(std::string_view p, std::string_view s) {
    // star marks the last '*' seen and mark the name position it has taken up to; on a mismatch
    // the star takes one more character. "a*c" against "abbc": the star starts empty, takes the
    // first "b", then the second, then 'c' matches.
    size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

std::vector<DirEntry> ListDirectory(std::string_view pattern) {
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t cut = p.rfind('/');
    // Split at the last '/': the part before it is resolved as a directory, and the part after it
    // is the mask.
    std::string dirName = cut == std::string::npos ? std::string() : p.substr(0, cut);
    std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
    // push_back: GCC 12's -O3 takes the assignment of a literal here for an
    // overlapping copy.
    if (mask.empty()) mask.push_back('*');
    std::string dir = dirName.empty() ? StartDirectory() : ResolvePath(dirName);
    std::vector<DirEntry> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(mask, name)) continue;
        // The entry's type as the directory gives it; a link (or a file
        // system that gives none) is asked of what it names.
        const bool isDirectory = e->d_type == DT_DIR   ? true
                                 : e->d_type == DT_REG ? false
                                                       : IsDir(dir + "/" + std::string(name));
        out.push_back({std::string(name), isDirectory});
    }
    closedir(d);
    // Sorted by byte value, so upper case comes first: "Zed" before "abc".
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

uint64_t PerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds, so PerformanceFrequency is 1e9.
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t PerformanceFrequency() {
    return 1000000000ull;
}

uint32_t TimeGetTimeMs() {
    // Truncated to 32 bits, the count wraps about every 49.7 days.
    return uint32_t(PerformanceCounter() / 1000000ull);
}

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    // Counts the processors in this thread's affinity mask.
    return CPU_COUNT(&set);
}

namespace {
CalendarTime FromTm(const std::tm& t, long nanos) {
    // tm counts years from 1900 and months from 0, hence the shifts; the day of the week counts
    // from Sunday as 0, and the nanoseconds are truncated to whole milliseconds.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday,
            t.tm_hour,        t.tm_min,     t.tm_sec,  int(nanos / 1000000)};
}
} // namespace

CalendarTime LocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    return FromTm(t, ts.tv_nsec);
}

CalendarTime SystemTimeUtc() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    gmtime_r(&ts.tv_sec, &t);
    return FromTm(t, ts.tv_nsec);
}

namespace {
// Starts at 1, as RandStream does. Relaxed operations order nothing else in memory.
std::atomic<uint32_t> g_randState{1};

constexpr uint32_t kRandMul = 214013u;

// Arithmetic is modulo 2^32 through unsigned wrap-around.
constexpr uint32_t RandStep(uint32_t state) {
    return state * kRandMul + 2531011u;
}

// Bits 16 to 30 of the state, giving 0..32767.
constexpr int RandValue(uint32_t state) {
    return int((state >> 16) & 0x7fff);
}

// The k-th state after s is s * mul[k] + add[k]: the draws of a run then
// wait on the first state only, not each on the one before.
constexpr int kJumps = 8;
struct Jumps {
    uint32_t mul[kJumps + 1];
    uint32_t add[kJumps + 1];
};
// mul[k] is kRandMul to the k-th power, and add[k] is RandStep applied k times to 0. For k = 2:
// (s·m + c)·m + c = s·m² + RandStep(c).
constexpr Jumps MakeJumps() {
    Jumps j{};
    j.mul[0] = 1;
    for (int k = 1; k <= kJumps; ++k) {
        j.mul[k] = j.mul[k - 1] * kRandMul;
        j.add[k] = RandStep(j.add[k - 1]);
    }
    return j;
}
constexpr Jumps kJump = MakeJumps();
} // namespace

int Rand() {
    const uint32_t s = RandStep(g_randState.load(std::memory_order_relaxed));
    g_randState.store(s, std::memory_order_relaxed);
    return RandValue(s);
}

// Works in batches of up to eight: value i of a batch uses jump i + 1 from the batch's start, and
// the state then moves on by the batch length. For count 10, batches of 8 and 2 leave the state
// where ten Rand calls would; a count of 0 or less changes nothing.
void RandMany(int* out, int count) {
    uint32_t s = g_randState.load(std::memory_order_relaxed);
    while (count > 0) {
        const int n = count < kJumps ? count : kJumps;
        for (int i = 0; i < n; ++i)
            out[i] = RandValue(s * kJump.mul[i + 1] + kJump.add[i + 1]);
        s = s * kJump.mul[n] + kJump.add[n];
        out += n;
        count -= n;
    }
    g_randState.store(s, std::memory_order_relaxed);
}

int RandStream::Next() {
    m_dwState = RandStep(m_dwState);
    return RandValue(m_dwState);
}

bool SwitchOn(const char* name) {
    // Only unset, empty and "0" are off: "false" or "no" count as on.
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

void Srand(uint32_t seed) {
    // Any seed is taken, 0 included.
    g_randState.store(seed, std::memory_order_relaxed);
}

} // namespace os
