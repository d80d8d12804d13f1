// A fresh bundle (ROOT/bundle, the game's folder ROOT/bundle/games/) and save
// area (ROOT/save) under the system's temporary folder for the file
// functions of one test, removed with all they hold afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/FilePrePends.h"
#include "core/WorkingDirectory.h"

namespace testsupport {

class TempFileAreas {
public:
    // Call from SetUp (it asserts).
    void Open(const char* prefix)
    {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = fs::path(tmpl).string() + "/";
        m_games = m_root + "bundle/games/";
        fs::create_directories(m_games);
        fs::create_directories(m_root + "save");
        ASSERT_TRUE(LoadSave_SetBundleRoot((m_root + "bundle/").c_str()));
        ASSERT_TRUE(LoadSave_SetSaveRoot((m_root + "save/").c_str()));
        pWorkingDirectory = m_games.data();
    }
    void Close()
    {
        pWorkingDirectory = nullptr;
        LoadSave_SetBundleRoot(nullptr);
        LoadSave_SetSaveRoot(nullptr);
        if (!m_root.empty()) std::filesystem::remove_all(m_root);
    }

    std::string m_root;
    std::string m_games;
};

} // namespace testsupport
