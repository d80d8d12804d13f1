// Request records: their header text parsed into the result map, ids that
// only count up, delivery of finished records only (with the map in
// async_load), and records made while the stage runs waiting for the next.
#include <functional>
#include <string>
#include <vector>

#include "DsMapCall.h"
#include "core/Mutex.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"

using namespace dsmaptest;

namespace {

class AsyncRequests : public DsMapTest {
protected:
    void TearDown() override
    {
        ClearAsyncRequests();
        DsMapTest::TearDown();
    }
};

std::vector<std::string> g_seen;
// What the event does, set by the test (which can call the map functions).
std::function<void(int)> g_onEvent;

int Deliver(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    *map = CreateDsMap(1, "id", double(request->m_id), nullptr);
    return 72;
}

void RecordEvent(int subtype) { g_onEvent(subtype); }

TEST_F(AsyncRequests, HeaderLinesWithANameAndValueAreAdded)
{
    auto* request = new HTTP_REQ_CONTEXT("http://x", 4, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(request->m_pBuffer[3], 0xFF);
    char headers[] = "Content-Type: text/plain\r\nno colon here\r\nX: a: b";
    request->SetResponseHeaders(headers);
    CDS_Map* map = GetDsMap(request->m_resultMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    RValue type = Call("ds_map_find_value", {Num(request->m_resultMap), Str("Content-Type")});
    EXPECT_EQ(Text(type), "text/plain");
    RELEASE_RValue(&type);
    RValue x = Call("ds_map_find_value", {Num(request->m_resultMap), Str("X")});
    EXPECT_EQ(Text(x), "a: b");
    RELEASE_RValue(&x);
}

TEST_F(AsyncRequests, OnlyFinishedRecordsAreDeliveredOnceAndLaterOnesWait)
{
    g_seen.clear();
    g_onEvent = [this](int subtype) {
        const int id = int(Real("ds_map_find_value", {Num(g_AsyncLoadMap), Str("id")}));
        g_seen.push_back(std::to_string(subtype) + " id " + std::to_string(id));
        // A record made now waits for the next stage.
        auto* later = new HTTP_REQ_CONTEXT(nullptr, 0, Deliver, nullptr, nullptr, true);
        later->m_state = HTTP_REQ_CONTEXT::kFinished;
    };
    auto* waiting = new HTTP_REQ_CONTEXT(nullptr, 0, Deliver, nullptr, nullptr, false);
    auto* done = new HTTP_REQ_CONTEXT(nullptr, 0, Deliver, nullptr, nullptr, false);
    EXPECT_EQ(done->m_id, waiting->m_id + 1);
    done->m_state = HTTP_REQ_CONTEXT::kFinished;
    const int doneId = done->m_id;
    HttpMutex().Lock();
    ProcessAsyncRequests(RecordEvent);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"72 id " + std::to_string(doneId)}));
    ProcessAsyncRequests(RecordEvent);
    HttpMutex().Unlock();
    // The second stage delivers the record the first one's event made.
    EXPECT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], "72 id " + std::to_string(doneId + 1));
    EXPECT_EQ(waiting->m_state, HTTP_REQ_CONTEXT::kStarted);
}

} // namespace
