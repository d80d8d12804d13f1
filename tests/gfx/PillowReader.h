// Pillow, another PNG reader, reading back files the runtime wrote.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline constexpr const char* kPython = "/usr/bin/python3";

inline bool HasPillow()
{
    return std::filesystem::exists(kPython) &&
           std::system((std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
}

// Pillow's view of the file: its size, then each asked pixel as RGBA.
inline std::string PillowReads(const std::string& path, const std::string& points)
{
    const std::string cmd = std::string(kPython) + " -c \"from PIL import Image; im = Image.open('" + path +
                            "').convert('RGBA'); print(im.size, *[im.getpixel(p) for p in [" + points +
                            "]])\" 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
