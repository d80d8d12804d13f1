// Games for the HTTP tests: the assembly helpers of the asynchronous tests,
// a game whose HTTP events (62) and image-load events (60) print their maps
// as JSON, and the printed maps read back with json-c.
#pragma once

#include <json-c/json.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/AsyncGame.h"

namespace httptest {

using namespace asyncgame;

// A whole number (Num prints six digits only).
inline Asm Whole(int64_t n) { return "push.d " + std::to_string(n) + "; conv.d.v\n"; }

// Runs body when the two values differ (label unique in its entry).
inline Asm Unless(const Asm& a, const Asm& b, const Asm& body, const std::string& label)
{
    return a + b + "cmp.eq.v.v; bt " + label + "\n" + body + label + ":\n";
}

// Every HTTP event prints "ev62 <map>"; a final one (status not 1) also
// prints "hdr<id> <response headers>" and counts as seen. Every image-load
// event prints "ev60 <map>" and counts. After `expected` events the game
// runs 20 frames more (for events that should not come) and ends.
inline std::string HttpGame(const Asm& create, int expected, const Asm& onFinal = "", const Asm& onImage = "",
                            int tail = 20)
{
    const Asm http =
        Say("ev62", Call("json_encode", {Var("async_load")})) +
        Unless(MapValue("status"), Num(1),
               "push.s \"> hdr\"; conv.s.v\n" + MapValue("id") + "call string, 1; add.v.v; push.s \" \"; conv.s.v; "
                                                                 "add.v.v\n" +
                   Call("json_encode", {MapValue("response_headers")}) +
                   "add.v.v; call show_debug_message, 1; popnull.v\n" + onFinal + Seen(),
               "progress");
    const Asm image = Say("ev60", Call("json_encode", {Var("async_load")})) + onImage + Seen();
    const Asm start = Set("seen", Num(0)) + Set("after", Num(0)) + create;
    const Asm step = "push.v self.seen; push.d " + std::to_string(expected) + "; conv.d.v; cmp.ge.v.v; bf wait\n" +
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(tail), Do(Call("game_end")), "end") + "wait:\n";
    return "header { version 17; room_order 0 }\ncode {\n" + Entry("create", start) + Entry("http", http) +
           Entry("image", image) + Entry("step", step) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
           "event other 62 \"http\"; event other 60 \"image\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

// Runs the game until it ends, at most about maxSeconds: the frames run
// flat out with a short sleep each, so the network has time to answer.
inline GameRun RunHttpGame(const std::string& description, int maxSeconds = 60,
                           std::vector<std::pair<std::string, std::string>> bundleFiles = {})
{
    GameRun run;
    solvane::harness::RunOptions options;
    options.frames = int64_t(maxSeconds) * 500;
    options.bundleFiles = std::move(bundleFiles);
    options.afterTick = [&run](int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run.files = ReadTree(std::filesystem::path(GetSavePrePend()).parent_path().parent_path());
    };
    run.result = solvane::harness::RunDescription(description, options);
    return run;
}

// A printed map: its keys in order and its values as text (numbers as
// json-c prints them, texts as they are).
struct Event {
    std::vector<std::string> keys;
    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
    std::string Text(const std::string& key) const
    {
        auto it = text.find(key);
        return it == text.end() ? "<none>" : it->second;
    }
    double Number(const std::string& key) const
    {
        auto it = number.find(key);
        return it == number.end() ? -12345 : it->second;
    }
};

inline Event ParseEvent(const std::string& json)
{
    Event event;
    json_object* root = json_tokener_parse(json.c_str());
    if (!root) return event;
    json_object_object_foreach(root, key, value)
    {
        event.keys.push_back(key);
        if (json_object_is_type(value, json_type_string))
            event.text[key] = json_object_get_string(value);
        else
            event.number[key] = json_object_get_double(value);
    }
    json_object_put(root);
    return event;
}

// The events printed with the prefix ("ev62", "ev60"), in order.
inline std::vector<Event> Events(const GameRun& run, const std::string& prefix)
{
    std::vector<Event> out;
    for (const std::string& line : run.Transcript())
        if (line.rfind(prefix + " ", 0) == 0) out.push_back(ParseEvent(line.substr(prefix.size() + 1)));
    return out;
}

// The final HTTP event of a request, and its response headers.
inline Event Final(const GameRun& run, double id)
{
    for (const Event& e : Events(run, "ev62"))
        if (e.Number("id") == id && e.Number("status") != 1) return e;
    return {};
}

inline Event Headers(const GameRun& run, double id)
{
    const std::string prefix = "hdr" + std::to_string(int64_t(id)) + " ";
    for (const std::string& line : run.Transcript())
        if (line.rfind(prefix, 0) == 0) return ParseEvent(line.substr(prefix.size()));
    return {};
}

// A number the game printed as "> name value" (a reference, "ref sprite
// __newsprite3", as its index).
inline double Printed(const GameRun& run, const std::string& name)
{
    for (const std::string& line : run.Transcript()) {
        if (line.rfind(name + " ", 0) != 0) continue;
        std::string value = line.substr(name.size() + 1);
        if (value.rfind("ref ", 0) == 0) value = value.substr(value.find_last_not_of("0123456789") + 1);
        try {
            return std::stod(value);
        } catch (const std::exception&) {
            return -23456;
        }
    }
    return -12345;
}

} // namespace httptest
