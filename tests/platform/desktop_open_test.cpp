// A URL reaches the desktop's opener as its one argument, exactly as given:
// quotes, spaces and shell syntax in it are never run. A stand-in xdg-open
// on PATH writes down the arguments it was given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "harness/GameHarness.h"
#include "platform/DesktopOpen.h"

namespace fs = std::filesystem;

TEST(DesktopOpen, HandsTheUrlOverAsOneArgument)
{
    solvane::harness::TempFolder dir("solvane-open");
    const fs::path bin = dir.path / "bin", said = dir.path / "said", empty = dir.path / "empty";
    fs::create_directories(bin);
    fs::create_directories(empty);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$SOLVANE_OPEN_SAID.part\"\n"
                                       "mv \"$SOLVANE_OPEN_SAID.part\" \"$SOLVANE_OPEN_SAID\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("SOLVANE_OPEN_SAID", said.c_str(), 1);

    const std::string url = "https://example.com/a b?q='1'&r=\"2\";touch " + (dir.path / "ran").string() + " $(id)";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    const bool started = DesktopOpen(url.c_str());
    setenv("PATH", empty.c_str(), 1);
    const bool withoutOpener = DesktopOpen("https://example.com");
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("SOLVANE_OPEN_SAID");

    EXPECT_TRUE(started);
    EXPECT_FALSE(withoutOpener) << "no xdg-open to start";
    for (int i = 0; i < 100 && !fs::exists(said); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ostringstream text;
    text << std::ifstream(said).rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir.path / "ran")) << "nothing in the URL ran";
}
