#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A one-line progress bar on stderr for long work. It stays silent unless stderr is a terminal
// and the work has lasted more than a second, so short runs and scripts see nothing of it.
class ProgressBar
{
public:
    ProgressBar(std::string label, bool enabled);
    ~ProgressBar(); // clears the line if anything was drawn

    void Update(std::uint64_t done, std::uint64_t total);

private:
    std::string m_label;
    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

// Whether stderr is a terminal that a progress bar can redraw.
bool StderrIsTerminal();
