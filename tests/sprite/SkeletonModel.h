// The test skeleton's files and the independent Python model of posing
// (skeleton/skeleton_model.py), run on a request and read back with json-c.
#pragma once

#include <json-c/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

// Runs the model on the request (JSON text); null when it failed.
inline json_object* RunModel(const std::string& request, const char* skeleton = "pose.json",
                             const char* atlas = "pose.atlas")
{
    const std::string path = testing::TempDir() + "skeleton_request_" + std::to_string(getpid()) + ".json";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(request.c_str(), f);
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + FixturePath("skeleton_model.py") + "' '" +
                                FixturePath(skeleton) + "' '" + FixturePath(atlas) + "' '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string out;
    char buffer[65536];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    std::remove(path.c_str());
    return json_tokener_parse(out.c_str());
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
