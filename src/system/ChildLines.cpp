#include "system/ChildLines.h"

#include <cstring>

void TChildLines::Take(const char* bytes, std::size_t n)
{
    if (!m_onLine)
        return;
    // A child in a loop prints faster than a byte at a time can follow: whole stretches.
    while (n > 0) {
        const auto* lineBreak = static_cast<const char*>(std::memchr(bytes, '\n', n));
        const std::size_t stretch = lineBreak ? static_cast<std::size_t>(lineBreak - bytes) : n;
        const std::size_t room = kLongestLine - m_line.size();
        if (stretch > room) { // a very long line, in pieces
            m_line.append(bytes, room);
            Flush();
            bytes += room;
            n -= room;
            continue;
        }
        m_line.append(bytes, stretch);
        bytes += stretch;
        n -= stretch;
        if (lineBreak) {
            Flush();
            ++bytes;
            --n;
        }
    }
}

void TChildLines::Finish()
{
    if (m_onLine && !m_line.empty())
        Flush();
}

void TChildLines::Flush()
{
    m_onLine(m_line);
    m_line.clear();
}
