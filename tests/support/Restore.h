// The option globals a test changes, put back when it ends.
#pragma once

#include <tuple>

namespace support {

// Puts the variables it was given (option globals a test changes) back to
// the values they had when it was made.
template <class... T> class Restore {
  public:
    explicit Restore(T&... vars) : m_vars(vars...), m_saved(vars...) {}
    ~Restore() { m_vars = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    std::tuple<T&...> m_vars;
    std::tuple<T...> m_saved;
};

} // namespace support
