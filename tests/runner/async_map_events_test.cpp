// An asynchronous event queued with a ds_map from game code runs in the next
// frame's asynchronous stage on the instances listening for it, with the map
// in async_load; afterwards the map is gone and async_load is -1 again.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using lifetest::SayValue;

TEST(AsyncMapEvents, AQueuedMapReachesTheListenersThroughAsyncLoadAndIsThenDestroyed)
{
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" +
                             Entry("queue", Say("queues") +
                                                "call ds_map_create, 0; pop.v.v self.m\n"
                                                "push.d 5; conv.d.v; push.s \"k\"; conv.s.v; push.v self.m\n"
                                                "call ds_map_add, 3; popnull.v\n"
                                                "push.v self.m; push.d 70; conv.d.v; call event_perform_async, 2; popnull.v\n") +
                             Entry("social", SayValue("hears k =", "push.s \"k\"; conv.s.v; push.v self.async_load; "
                                                                   "call ds_map_find_value, 2")) +
                             Entry("check", SayValue("map exists", "push.d 1; conv.d.v; push.v self.m; call ds_exists, 2") +
                                                SayValue("async_load", "push.v self.async_load")) +
                             R"(}
objects {
  object "sender" { event create 0 "queue"; event step 0 "check" }
  object "listener" { event other 70 "social" }
}
rooms { room "only" { instance { object 0; id 100001 }; instance { object 1; id 100002 }
                      creation_order 100001 100002 } }
)";
    const auto run = lifetest::Run(game, 2);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(lifetest::Transcript(run), (Lines{"100001 queues", "frame 1", "100001 map exists1", "100001 async_load-1", "100002 hears k =5",
                     "frame 2", "100001 map exists0", "100001 async_load-1"}))
        << run.log;
}

} // namespace
