/*
 * Implements AtomicFile: the constructor resolves the name, follows a symbolic link to its real
 * file and opens a temporary file beside it, copying the target's permission bits. Commit flushes,
 * syncs and closes that file, renames it over the target, then syncs the directory. Every failure
 * path removes the temporary file and records a path and reason in m_error, and the destructor
 * discards anything not committed.
 */
#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os/Os.h"

namespace os {
namespace {

// The file a name stands for: a symbolic link is followed, so that the
// rename replaces the file it points to and the link stays.
std::string RealTarget(const std::string& path) {
    struct stat st {};
    // Only a link is resolved; a missing or regular file keeps its name, and a link realpath
    // cannot resolve falls back to the name too.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

// Makes the rename itself survive a power cut; a directory that cannot be
// synchronised changes nothing of the result.
void SyncDirectoryOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    // "/data/zt.cfg" gives "/data"; "/zt.cfg" (cut at 0) and a name without any slash give "/".
    const std::string dir = cut == std::string::npos || cut == 0 ? "/" : path.substr(0, cut);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

} // namespace

AtomicFile::AtomicFile(std::string_view name) {
    if (name.empty()) {
        Fail("", ENOENT);
        return;
    }
    m_target = RealTarget(ResolvePath(name));
    m_temporary = m_target + std::string(TEMPORARY_SUFFIX);
    // O_TRUNC empties a temporary file left by a crash.
    const int fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(m_temporary, errno);
        return;
    }
    struct stat st {};
    if (stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)fchmod(fd, st.st_mode & 07777);
    m_file = os::File(fdopen(fd, "wb"));
    if (!m_file) {
        Fail(m_temporary, errno);
        close(fd);
        // fdopen failed, so the descriptor is still open here and must be closed by hand.
        unlink(m_temporary.c_str());
    }
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Fail(const std::string& path, int error) {
    // An error code of 0 is reported as EIO, so the message always carries a reason.
    m_error = path + ": " + std::strerror(error ? error : EIO);
}

bool AtomicFile::Commit() {
    if (!m_file) {
        if (m_error.empty()) m_error = m_target + ": already written";
        return false;
    }
    // Cleared so that a flush failure that sets no errno reports EIO.
    errno = 0;
    std::FILE* f = m_file.get();
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    if (!flushed) {
        Fail(m_temporary, errno);
    } else if (std::ftell(f) <= 0) {
        m_error = m_temporary + ": nothing was written";
    } else if (fsync(fileno(f)) != 0) {
        Fail(m_temporary, errno);
    } else {
        if (!m_file.Close()) {
            Fail(m_temporary, errno);
        } else if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            Fail(m_target, errno);
        } else {
            SyncDirectoryOf(m_target);
            return true;
        }
        // The stream is already closed here, so the temporary file is removed directly instead of
        // through Discard.
        unlink(m_temporary.c_str());
        return false;
    }
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (!m_file) return;
    m_file.Close();
    unlink(m_temporary.c_str());
}

} // namespace os
