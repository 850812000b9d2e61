// Starting the file manager: the system's Explorer with the command line "Explorer " and the
// folder, in a normal window.
#include "gui/Native_win.h"
#include "gui/Shell.h"

void StartFileManager(const std::string& Folder)
{
    // WinExec("Explorer " + Folder) would look for "Explorer" in the program's folder and in the
    // current folder (the backup folder, after the open dialog) before the system's: a program
    // of that name planted beside the backups would run. So the system's own explorer.exe is
    // named in full, and it gets the same command line.
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    const std::string explorer = std::string(windows) + "\\explorer.exe";
    std::string commandLine = "Explorer " + Folder;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // A failure is not reported.
    if (CreateProcessA(explorer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}
