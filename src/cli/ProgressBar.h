#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A one-line progress bar on stderr for long work. It stays silent unless stderr is a terminal
// and the work has lasted more than a second, so short runs and scripts see nothing of it. It
// redraws with a carriage return and spaces only, which every terminal and console understands.
class ProgressBar
{
public:
    ProgressBar(std::string label, bool enabled);
    ~ProgressBar(); // clears the line if anything was drawn
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void SetLabel(std::string label) { m_label = std::move(label); }
    // total is 0 when it is not known (a pipe): the line then says how much is done.
    void Update(std::uint64_t done, std::uint64_t total);
    // Takes the bar off the line, before other text goes to the terminal; the next update
    // draws it again.
    void Clear();

private:
    std::string m_label;
    bool m_enabled;
    std::size_t m_drawnWidth = 0; // what the last drawing took, to clear it
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};
