// The text files of a skinned model's folder (animations_desc.txt,
// sockets.txt, a common animation's description) are read the same way:
// line by line through the file cache, lines of at most 2000 characters,
// words separated by spaces only (a tab belongs to its word), numbers read
// as decimal text from the start of a word.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "app/FileCache.h"

namespace skintext {

constexpr uint32_t kLineLen = 2000;

// The words of one line, in order; an exhausted line gives empty words.
class Words {
  public:
    explicit Words(const char* line) : m_p(line) {}
    std::string_view Next() {
        while (*m_p == ' ')
            ++m_p;
        const char* begin = m_p;
        while (*m_p && *m_p != ' ')
            ++m_p;
        return {begin, size_t(m_p - begin)};
    }
    double Number() { return ReadNumber(Next()); }
    // The same for a float field: beyond a float's range it reads as 0.
    float Float() {
        const double v = Number();
        return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
    }

    // The longest decimal number at the start of the word (sign, digits,
    // fraction, exponent); 0 when it starts with none. A value beyond the
    // range also reads as 0, so no description turns into an infinity.
    static double ReadNumber(std::string_view word) {
        size_t n = 0;
        auto digits = [&] {
            const size_t from = n;
            while (n < word.size() && word[n] >= '0' && word[n] <= '9')
                ++n;
            return n > from;
        };
        bool negative = false;
        if (n < word.size() && (word[n] == '-' || word[n] == '+')) negative = word[n++] == '-';
        const size_t start = n;
        bool any = digits();
        if (n < word.size() && word[n] == '.') {
            ++n;
            any = digits() || any;
        }
        if (!any) return 0.0;
        if (n < word.size() && (word[n] == 'e' || word[n] == 'E')) {
            const size_t mark = n++;
            if (n < word.size() && (word[n] == '-' || word[n] == '+')) ++n;
            if (!digits()) n = mark;
        }
        double value = 0.0;
        const auto [end, error] = std::from_chars(word.data() + start, word.data() + n, value);
        if (error != std::errc() || end != word.data() + n || !std::isfinite(value)) return 0.0;
        return negative ? -value : value;
    }

  private:
    const char* m_p;
};

// Calls line(text) for every line of the file read through the file cache;
// false when the file does not open.
template <typename Line> bool ForEachLine(const char* path, Line line) {
    FileCacheManager::Handle* h = g_FileCache.Open(path);
    if (!h) return false;
    char text[kLineLen + 1];
    while (!g_FileCache.Eof(h)) {
        g_FileCache.ReadLine(h, text, sizeof text);
        line(static_cast<const char*>(text));
    }
    g_FileCache.Close(h);
    return true;
}

} // namespace skintext
