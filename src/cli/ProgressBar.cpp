/*
 * Draws progress over and over on one line of stderr, at most once per interval. Update composes
 * the line and remembers the widest drawing in m_drawnWidth; Clear, which the destructor also
 * calls, uses that width to blank it.
 */
#include "cli/ProgressBar.h"

#include "cli/Console.h"
#include "cli/Report.h"
#include "system/Paths.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 20;
// Narrower than the narrowest console, so that the line never wraps and "\r" always returns to
// its start.
constexpr std::size_t kLineWidth = 79;
// 79 - 20 - 8 leaves 51 columns for the label.
constexpr std::size_t kLabelWidth = kLineWidth - kBarWidth - 8; // " [" "] " "100%"
} // namespace

ProgressBar::ProgressBar(std::string label, bool enabled)
    : m_label(std::move(label)), m_enabled(enabled), m_start(std::chrono::steady_clock::now()),
      m_lastDraw(m_start)
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

void ProgressBar::Clear()
{
    if (m_drawnWidth > 0)
        WriteErr("\r" + std::string(m_drawnWidth, ' ') + "\r");
    m_drawnWidth = 0;
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // m_lastDraw starts equal to m_start, so the first drawing waits only for the quiet start.
    if (now - m_start < kQuietStart || now - m_lastDraw < kRedrawEvery)
        return;
    m_lastDraw = now;

    std::string label = Shown(m_label); // a name's carriage return would break the redrawing
    // A label of 60 columns loses 60 - 51 + 3 = 12 characters and gains "...", which brings it
    // back to 51.
    if (DisplayWidth(label) > kLabelWidth)
        label = DropLastChars(label, DisplayWidth(label) - kLabelWidth + 3) + "...";
    std::string line;
    if (total == 0) {
        line = label + " " + ShortSize(done);
    } else {
        // done is capped at total, so the bar cannot outgrow its width nor the percentage pass
        // 100.
        const double share =
            static_cast<double>(done < total ? done : total) / static_cast<double>(total);
        std::string bar(static_cast<std::size_t>(share * kBarWidth), '#');
        bar.resize(kBarWidth, '.');
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
        line = label + " [" + bar + "] " + percent;
    }
    const std::size_t width = DisplayWidth(line);
    if (width < m_drawnWidth) // spaces over the rest of a longer line before
        line += std::string(m_drawnWidth - width, ' ');
    m_drawnWidth = std::max(width, m_drawnWidth);
    WriteErr("\r" + line);
}
