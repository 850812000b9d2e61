// Files under a hidden temporary name (".tvl-XXXXXXXX.tmp") in a folder, and the signals that
// would end the program while one exists. Inside src/system only.
//
// Every signal whose default action ends the process removes them before the process dies of
// it: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPWR, SIGXCPU, the real-time signals
// and the rest, unless the program ignores that signal (nohup) or handles it itself. A name is
// removed relative to its folder's descriptor, so a folder renamed meanwhile changes nothing.
// Only SIGKILL, which cannot be caught, and the end of the whole system (a crash, a power cut)
// leave one behind. One thread at a time makes, renames and removes them; the signal may come
// to any thread.
#pragma once

#include <csignal>
#include <functional>
#include <string>

// Holds off, in this thread and for the object's life, every signal whose default action ends
// the process; one that came meanwhile is handled as the object goes.
class EndingSignalsHeld
{
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

// What makes something under a hidden name in a folder, or takes the hidden name away (a
// rename): returns 0, or the errno value of its failure.
using THiddenStep = std::function<int(const char* name)>;

// Makes a file, or a second link to one, under a new hidden name in folder (a descriptor) with
// make, and returns that name; a name that is taken (EEXIST) is tried again under another. The
// signals cannot come between the making and the record that the handler reads, however long
// the system takes to make it (a network or FUSE file system). Raises EFCreateError naming
// shownName.
std::string MakeHiddenFile(int folder, const THiddenStep& make, const std::string& shownName);
// Runs step on the hidden name, with the signals held off; returns what step returned. Once it
// has succeeded, the name is no longer the handler's to remove.
int RenameHiddenFile(int folder, const std::string& name, const THiddenStep& step);
// Removes the file under its hidden name, if it is still there.
void RemoveHiddenFile(int folder, const std::string& name) noexcept;
