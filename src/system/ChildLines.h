// What a child process prints, cut into lines for whoever listens, on every system: a library
// that loops may print without end and without a line break, and the parent must keep up.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

class TChildLines
{
public:
    using TOnLine = std::function<void(const std::string& line)>;

    // onLine hears each line without its line break, a very long one in pieces; none: nothing.
    explicit TChildLines(TOnLine onLine) : m_onLine(std::move(onLine)) {}

    void Take(const char* bytes, std::size_t n);
    // The last line, when the child ended without its line break.
    void Finish();

private:
    static constexpr std::size_t kLongestLine = 4096;

    void Flush();

    TOnLine m_onLine;
    std::string m_line;
};
