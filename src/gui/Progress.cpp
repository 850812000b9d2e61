// When the progress window shows and when it is looked at: the same on every platform.
#include "gui/Progress.h"

#include "system/Exceptions.h"

#include <utility>

namespace {

std::chrono::milliseconds gDelay{500};
// Often enough for the windows to paint smoothly and answer at once; seldom enough that the
// work does not notice the time it takes.
constexpr auto kLookEvery = std::chrono::milliseconds(40);
// Drawing the bar is most of what a look costs, and ten steps a second already look smooth.
constexpr auto kMoveBarEvery = std::chrono::milliseconds(100);

int percentOf(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return 100;
    // In floating point: done * 100 could overflow for the largest counts.
    return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

} // namespace

std::chrono::milliseconds SetProgressDelay(std::chrono::milliseconds Delay)
{
    return std::exchange(gDelay, Delay);
}

void TProgressDialog::Update(std::uint64_t Done, std::uint64_t Total)
{
    const TClock::time_point now = TClock::now();
    // The first piece is looked at at once, so that the owner repaints what the windows before
    // the work (a question, a file dialog) had covered.
    if (m_looked && now - m_lastLook < kLookEvery)
        return;
    m_looked = true;
    m_lastLook = now;

    const bool showing = !m_window && now - m_start >= gDelay;
    if (showing)
        ShowWindow();
    if (m_window && (showing || now - m_lastMove >= kMoveBarEvery)) {
        SetPosition(percentOf(Done, Total));
        m_lastMove = now;
    }
    ProcessMessages();
    if (Cancelled())
        throw EAbort();
}
