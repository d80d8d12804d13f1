// Runs tables of assembled snippets in one packed game and compares what
// each printed, returned or raised with the expected transcript.
//
// Each case becomes a code entry of one game; the game is loaded by the
// runner and, in its first frame, every entry runs through the interpreter
// with the global object as self and other (as global-initialisation code
// runs) and a fixed set of arguments, one of each value kind:
//
//   arg.0 int32 7      arg.1 int64 5      arg.2 bool true    arg.3 array [10,20,30]
//   arg.4 undefined    arg.5 a struct     arg.6 a ptr to another struct
//   arg.7 null
//   arg.8 a script reference (0x1000005, 100000)
//
// Pointers show their payload ("= ptr -1"), references their type and
// index ("= ref 0x4000001 -4").
//
// The transcript of a case is every debug-console line it printed, then
// "= KIND VALUE" for the value it returned ("= int32 7", "= real 2.5",
// "= string \"ab\"", "= bool 1", "= undefined", "= ref 0x1000001 3" for
// reference type and index; nothing when it returned
// none), or "! MESSAGE" for the script error it raised (the message as
// raised, line ends included). In expected lines "{name}" stands for the
// slot of the variable name (slots follow the order in which the game's
// code first names its variables), "{builtins}" for the number of built-in
// variables.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CInstance;

namespace semantics {

struct Case {
    std::string name;
    std::string code;                 // assembly of the case's code entry
    std::vector<std::string> expect;  // the transcript
    std::string entry = "locals 4";   // the entry's other statements
};

// A helper code entry registered as script id i of its table (`call 100000+i`).
struct ScriptEntry {
    std::string name;
    std::string code;
    std::string entry = "locals 4";
};

enum class Selves {
    Global,    // self and other are the global object
    Structs,   // self and other are two fresh structs
    None,      // no self and no other (no instance exists)
    Instance,  // self is a new instance of object 0 at (10, 20), depth 0, in
               // the running room (the game's chunks give both), other the
               // global object
};

struct Setting {
    std::vector<ScriptEntry> scripts;
    std::string header;                   // more header statements (a room order ...)
    std::string chunks;                   // more description text (an options chunk ...)
    std::function<void()> before, after;  // on the game's thread, around the cases
    Selves selves = Selves::Global;
    std::function<void(CInstance*)> prepareSelf;  // Selves::Instance: before each case
};

// Runs every case in one game and checks its transcript.
void Check(const std::vector<Case>& cases, const Setting& setting = {});

} // namespace semantics
