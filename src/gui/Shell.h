// Starting the desktop's file manager on a folder. Toolkit-neutral; Shell_qt.cpp implements it
// (xdg-open with the folder as its one argument, never through a shell); Shell_win.cpp starts
// the system's own explorer.exe, named in full, with the command line "Explorer " + Folder in a
// normal window.
#pragma once

#include <functional>
#include <string>

// Starts the file manager on Folder and returns at once; its result is not looked at and a
// failure is not reported.
void ExploreFolder(const std::string& Folder);

// Test seam: while set, ExploreFolder calls it instead of starting anything. An empty function
// restores the real behaviour.
void SetExploreFolderHook(std::function<void(const std::string& Folder)> Hook);

// What ExploreFolder does without the seam: each toolkit's own start (Shell_qt.cpp,
// Shell_win.cpp).
void StartFileManager(const std::string& Folder);
