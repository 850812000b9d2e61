// What the test driver of every toolkit keeps: the steps still to take, the windows it has seen
// and what went other than scripted. TestDriver.cpp records them; the toolkit's file takes the
// steps on its own windows.
#pragma once

#include "driver/TestDriver.h"

#include <deque>
#include <string>
#include <vector>

struct TStep
{
    enum TKind
    {
        Enter,
        Escape,
        Close,
        Click,
        Type,
        LetRun
    } kind;
    int button = 0;
    std::string name;

    // As a problem names a step that was never taken.
    std::string describe() const;
};

// Only the newest driver acts; an older one waits until the newer one is gone. While any lives,
// the folders that the program opens are recorded in the newest one's script instead.
struct TScript
{
    TScript();
    ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    std::deque<TStep> steps;
    std::vector<TSeenWindow> seen;
    std::vector<std::string> problems;

    static inline TScript* newest = nullptr;
    TScript* previous = nullptr;
};
