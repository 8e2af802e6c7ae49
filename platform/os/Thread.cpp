/*
 * Holds the thread and synchronisation objects. Thread runs a derived class's virtual Run on a
 * std::thread and joins it on destruction. Semaphore keeps a capped count under a mutex, with
 * waiters woken through a condition variable. InstanceLock keeps an exclusive flock on a file in
 * the runtime directory (or /tmp) for as long as it holds the descriptor.
 */
#include "platform/os/Thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace os {

Thread::~Thread() {
    Join();
}

bool Thread::Start() {
    // Refused while a started thread is not yet joined; after Join the object can start again.
    if (m_thread.joinable()) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void Thread::Join() {
    // Joining its own thread would make join throw, so that case is skipped and the thread stays
    // joinable.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool Semaphore::Wait(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wake-ups; at a timeout, wait_for returns its value. A
    // timeout of 0 only polls.
    auto ready = [this] { return m_count > 0; };
    if (timeoutMs < 0) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    --m_count;
    return true;
}

bool Semaphore::Release() {
    {
        std::lock_guard lock(m_mutex);
        if (m_count >= m_max) return false;
        ++m_count;
    }
    // Notified after the lock is released, so the woken waiter does not block on it at once.
    m_cv.notify_one();
    return true;
}

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::LockPath(const std::string& name) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string base = (dir && *dir) ? dir : "/tmp";
    std::string safe;
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return base + "/" + safe + ".lock";
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (m_fd >= 0) return Result::Acquired;
    m_error.clear();
    const std::string path = LockPath(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    // Non-blocking, so a lock held elsewhere answers at once. The lock belongs to the open file
    // and ends when the descriptor closes, or when the process exits.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return Result::Held;
        m_error = path + ": " + std::strerror(error);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace os
