// The test skeleton's files and the independent Python model of posing
// (skeleton/skeleton_model.py), run on a request and read back with json-c.
#pragma once

#include <json-c/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skeletontest {

inline std::string FixturePath(const char* name)
{
    return std::string(SOLVANE_SOURCE_DIR) + "/tests/sprite/skeleton/" + name;
}

inline std::string ReadFixture(const char* name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a model script of the fixtures folder with the fixtures named in
// `files` and then the request (JSON text) as arguments; null when it failed.
inline json_object* RunModelScript(const char* script, const std::vector<const char*>& files,
                                   const std::string& request)
{
    const std::string path = testing::TempDir() + "skeleton_request_" + std::to_string(getpid()) + ".json";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(request.c_str(), f);
        std::fclose(f);
    }
    std::string command = "/usr/bin/python3 '" + FixturePath(script) + "'";
    for (const char* file : files) command += " '" + FixturePath(file) + "'";
    command += " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string out;
    char buffer[65536];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    std::remove(path.c_str());
    return json_tokener_parse(out.c_str());
}

// Runs the posing model on the request; null when it failed.
inline json_object* RunModel(const std::string& request, const char* skeleton = "pose.json",
                             const char* atlas = "pose.atlas")
{
    return RunModelScript("skeleton_model.py", {skeleton, atlas}, request);
}

inline json_object* At(json_object* o, const char* key)
{
    json_object* v = nullptr;
    json_object_object_get_ex(o, key, &v);
    return v;
}

inline json_object* At(json_object* o, size_t i) { return json_object_array_get_idx(o, i); }

inline double Num(json_object* o) { return json_object_get_double(o); }

}  // namespace skeletontest
