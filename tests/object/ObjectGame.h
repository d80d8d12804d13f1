// Small games for the object tests: packed from a description, run for one
// frame on the headless host, and inspected from inside the running game
// (the object table lives from the load to the shut-down).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Room.h"

namespace objtest {

// Runs the game for one frame and calls inspect once, inside the game.
inline solvane::harness::RunResult Run(const std::string& description, const std::function<void()>& inspect = {})
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done || !inspect) return;
        done = true;
        inspect();
    };
    return solvane::harness::RunDescription(description, options);
}

// The printed lines from the first one holding `from`, newlines stripped.
inline std::vector<std::string> LinesFrom(const solvane::harness::RunResult& run, const std::string& from)
{
    std::vector<std::string> out;
    const int first = run.LineOf(from);
    if (first < 0) return out;
    for (size_t i = size_t(first); i < run.lines.size(); ++i) {
        std::string line = run.lines[i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A running room for the test's instances: set as the running room for the
// scope's life, its active list holding the instances given, in order.
class TestRoom {
public:
    TestRoom() : m_saved(g_RunningRoom) { Run_Room_Set(&m_room); }
    ~TestRoom()
    {
        m_room.m_active = CInstanceList{};
        m_room.m_deactive = CInstanceList{};
        Run_Room_Set(m_saved);
    }
    TestRoom(const TestRoom&) = delete;
    TestRoom& operator=(const TestRoom&) = delete;

    void Add(CInstance* instance) { Append(m_room.m_active, instance); }
    void AddDeactivated(CInstance* instance) { Append(m_room.m_deactive, instance); }
    CRoom& room() { return m_room; }

private:
    static void Append(CInstanceList& list, CInstance* instance)
    {
        instance->m_pPrev = list.m_pLast;
        instance->m_pNext = nullptr;
        if (list.m_pLast)
            list.m_pLast->m_pNext = instance;
        else
            list.m_pFirst = instance;
        list.m_pLast = instance;
        ++list.m_count;
    }

    CRoom m_room;
    CRoom* m_saved;
};

// An instance made the way the room code makes them (id table included),
// deleted with the scope.
class TestInstance {
public:
    TestInstance(int id, int objectIndex, float x = 0.0f, float y = 0.0f)
        : m_instance(new CInstance(x, y, id, objectIndex, true))
    {
        CInstance::ms_ID2Instance.Insert(id, m_instance);
    }
    ~TestInstance() { delete m_instance; }
    TestInstance(const TestInstance&) = delete;
    TestInstance& operator=(const TestInstance&) = delete;

    CInstance* get() const { return m_instance; }
    CInstance* operator->() const { return m_instance; }

private:
    CInstance* m_instance;
};

} // namespace objtest
