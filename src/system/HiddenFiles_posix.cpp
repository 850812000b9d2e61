#include "system/HiddenFiles_posix.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// --- The signals -------------------------------------------------------------------------------

// Whether the signal's default action ends the process (a core dump or not). The others stop
// it, continue it, or are ignored. SIGKILL cannot be caught.
bool EndsTheProcess(int signal)
{
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
        return false;
    default:
        return true;
    }
}

// Every signal that ends the process and that this program may handle (the C library keeps a
// few real-time signals for itself: adding them fails).
const sigset_t& EndingSignals()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int signal = 1; signal < NSIG; ++signal)
            if (EndsTheProcess(signal))
                sigaddset(&s, signal);
        return s;
    }();
    return set;
}

// --- What the handler reads: fixed buffers and lock-free flags, nothing that allocates ----------

enum TState : int
{
    kFree,
    kBusy, // being made, renamed or removed, by the thread in owner
    kMade,
};

struct TSlot
{
    std::atomic<int> state{kFree};
    std::atomic<pid_t> owner{0};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

TSlot gSlots[8];
int gInUse = 0;
bool gHandled[NSIG];
struct sigaction gPrevious[NSIG];

extern "C" void RemoveHiddenFilesAndDie(int signal)
{
    const pid_t self = gettid();
    for (TSlot& slot : gSlots) {
        // Another thread is between making the file and recording it, or between renaming it
        // and forgetting it: a moment, however slow the file system. The thread that was itself
        // busy can only be here for a fault of its own (SIGSEGV), and leaves the name alone.
        int state;
        while ((state = slot.state.load()) == kBusy && slot.owner.load() != self) {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (state == kMade)
            unlinkat(slot.folder, slot.name, 0);
    }
    // Dying of the same signal keeps the exit status what the sender expects. The signal is
    // blocked while this runs, so it ends the process as soon as the handler returns (or, for a
    // fault, when the faulting instruction runs again).
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Takes over every ending signal that is left at its default; a signal that the program ignores
// (nohup) or handles itself is left as it is.
void HandleEndingSignals()
{
    struct sigaction handler = {};
    handler.sa_handler = RemoveHiddenFilesAndDie;
    handler.sa_mask = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current;
        gHandled[signal] = EndsTheProcess(signal) && sigaction(signal, nullptr, &current) == 0 &&
                           !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL &&
                           sigaction(signal, &handler, &gPrevious[signal]) == 0;
    }
}

void LeaveEndingSignals()
{
    for (int signal = 1; signal < NSIG; ++signal)
        if (gHandled[signal])
            sigaction(signal, &gPrevious[signal], nullptr);
}

// A slot marked busy by this thread, for a file in folder; the handler comes in with the first.
TSlot& TakeSlot(int folder, const std::string& shownName)
{
    for (TSlot& slot : gSlots) {
        if (slot.state.load() != kFree)
            continue;
        slot.owner.store(gettid());
        slot.folder = folder;
        slot.name[0] = '\0';
        slot.state.store(kBusy);
        if (gInUse++ == 0)
            HandleEndingSignals();
        return slot;
    }
    throw EFCreateError(shownName, "Too many new files at once");
}

void FreeSlot(TSlot& slot)
{
    slot.state.store(kFree);
    if (--gInUse == 0)
        LeaveEndingSignals();
}

TSlot* SlotOf(int folder, const std::string& name)
{
    for (TSlot& slot : gSlots)
        if (slot.state.load() == kMade && slot.folder == folder && name == slot.name)
            return &slot;
    return nullptr;
}

// A hidden name that no other file is likely to have.
std::string NewHiddenName()
{
    static std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".tvl-%08x.tmp", static_cast<unsigned>(random()));
    return name;
}

} // namespace

EndingSignalsHeld::EndingSignalsHeld()
{
    pthread_sigmask(SIG_BLOCK, &EndingSignals(), &m_previous);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::string MakeHiddenFile(int folder, const THiddenStep& make, const std::string& shownName)
{
    EndingSignalsHeld held;
    TSlot& slot = TakeSlot(folder, shownName);
    int code = EEXIST;
    std::string name;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        name = NewHiddenName();
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        code = make(slot.name);
    }
    if (code != 0) {
        FreeSlot(slot);
        throw EFCreateError(shownName, SysErrorMessage(code));
    }
    slot.state.store(kMade);
    return name;
}

int RenameHiddenFile(int folder, const std::string& name, const THiddenStep& step)
{
    EndingSignalsHeld held;
    TSlot* slot = SlotOf(folder, name);
    if (slot) {
        slot->owner.store(gettid());
        slot->state.store(kBusy);
    }
    const int code = step(name.c_str());
    if (slot) {
        if (code == 0)
            FreeSlot(*slot);
        else
            slot->state.store(kMade);
    }
    return code;
}

void RemoveHiddenFile(int folder, const std::string& name) noexcept
{
    EndingSignalsHeld held;
    TSlot* slot = SlotOf(folder, name);
    if (slot) {
        slot->owner.store(gettid());
        slot->state.store(kBusy);
    }
    unlinkat(folder, name.c_str(), 0);
    if (slot)
        FreeSlot(*slot);
}
