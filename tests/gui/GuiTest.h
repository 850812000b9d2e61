// What the window tests share.
#pragma once

#include "driver/TestDriver.h"

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const TSeenWindow& w, std::ostream* os)
{
    static const char* const kinds[] = {"box", "dialog", "folder", "progress"};
    *os << kinds[w.Kind] << " \"" << w.Caption << "\" \"" << w.Text << "\" icon " << w.Icon
        << " default " << w.DefaultButton << " folder \"" << w.Folder << "\"";
}

// Every scripted step taken, and no window without one.
#define EXPECT_SCRIPT_FOLLOWED(driver) EXPECT_EQ((driver).Problems(), std::vector<std::string>{})
