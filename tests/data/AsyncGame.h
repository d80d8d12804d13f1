// Games for the asynchronous file tests: a little assembly builder, zip
// archives made in memory, and a run that keeps a copy of the save area as
// the last frame left it.
#pragma once

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/FilePrePends.h"
#include "harness/GameHarness.h"

namespace asyncgame {

using Asm = std::string;

inline Asm Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
inline Asm Num(double d)
{
    std::ostringstream out;
    out << "push.d " << d << "; conv.d.v\n";
    return out.str();
}
inline Asm Var(const std::string& name) { return "push.v self." + name + "\n"; }
// A call leaving its result on the stack; args in the order the function takes them.
inline Asm Call(const std::string& name, std::vector<Asm> args = {})
{
    Asm out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}
inline Asm Set(const std::string& name, const Asm& value) { return value + "pop.v.v self." + name + "\n"; }
inline Asm Do(const Asm& value) { return value + "popnull.v\n"; }
// Prints "> text" then the value's string form.
inline Asm Say(const std::string& text, const Asm& value = "")
{
    if (value.empty()) return "push.s \"> " + text + "\"; conv.s.v; call show_debug_message, 1; popnull.v\n";
    return "push.s \"> " + text + " \"; conv.s.v\n" + value + "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
inline Asm MapValue(const std::string& key) { return Call("ds_map_find_value", {Var("async_load"), Str(key)}); }
// Runs body when the two values are equal (label unique in its entry).
inline Asm When(const Asm& a, const Asm& b, const Asm& body, const std::string& label)
{
    return a + b + "cmp.eq.v.v; bf " + label + "\n" + body + label + ":\n";
}
// A buffer holding text (grow, alignment 1) in self.name.
inline Asm TextBuffer(const std::string& name, const std::string& text)
{
    return Set(name, Call("buffer_create", {Num(1), Num(1), Num(1)})) +
           Do(Call("buffer_write", {Var(name), Num(13), Str(text)}));
}

inline std::string Entry(const std::string& name, const Asm& body)
{
    return "entry \"" + name + "\" { asm {\n" + body + "exit\n} }\n";
}

// Counts one of the events a game waits for (in self.seen).
inline Asm Seen() { return "push.v self.seen; pushi 1; add.i.v; pop.v.v self.seen\n"; }

// One object with a create event and an asynchronous save/load event, in one
// room. Workers finish when they do: once `expected` events are seen (Seen)
// the game runs 20 more frames, for any event that should not come, and ends.
inline std::string Game(const Asm& create, const Asm& async, int expected = 0)
{
    const Asm start = Set("seen", Num(0)) + Set("after", Num(0)) + create;
    const Asm step = "push.v self.seen; push.d " + std::to_string(expected) + "; conv.d.v; cmp.ge.v.v; bf wait\n" +
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(20), Do(Call("game_end")), "end") + "wait:\n";
    return "header { version 17; room_order 0 }\ncode {\n" + Entry("create", start) + Entry("async", async) +
           Entry("step", step) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
           "event other 72 \"async\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

struct GameRun {
    solvane::harness::RunResult result;
    std::map<std::string, std::string> files;  // save area: relative path -> bytes
    std::vector<std::string> Transcript() const
    {
        std::vector<std::string> out;
        for (std::string line : result.lines) {
            while (!line.empty() && line.back() == '\n') line.pop_back();
            if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
        }
        return out;
    }
};

inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::exists(root, error)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root, error)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(item.path(), root).generic_string()] = bytes.str();
    }
    return files;
}

// Runs the game for at most frames frames; the files of the whole run tree
// that holds the save area are taken after each frame.
inline GameRun RunGame(const std::string& description, int frames,
                   std::vector<std::pair<std::string, std::string>> bundleFiles = {})
{
    GameRun run;
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.bundleFiles = std::move(bundleFiles);
    // The save area and everything beside it (nothing may land outside), as
    // the last frame left them.
    options.afterTick = [&run](int64_t) {
        run.files = ReadTree(std::filesystem::path(GetSavePrePend()).parent_path().parent_path());
    };
    run.result = solvane::harness::RunDescription(description, options);
    return run;
}

// A zip archive of the entries (name, bytes), made in memory.
inline std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    zip_source_keep(memory);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
    }
    zip_close(archive);
    zip_stat_t info;
    zip_source_stat(memory, &info);
    std::string out(info.size, '\0');
    zip_source_open(memory);
    zip_source_read(memory, out.data(), info.size);
    zip_source_close(memory);
    zip_source_free(memory);
    zip_error_fini(&error);
    return out;
}

// The archive's entries as libzip reads them back.
inline std::map<std::string, std::string> ReadZip(const std::string& bytes)
{
    std::map<std::string, std::string> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(archive, zip_uint64_t(i), 0, &info);
        std::string data(info.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, data.data(), info.size);
        zip_fclose(file);
        out[info.name] = data;
    }
    zip_close(archive);
    return out;
}

// Rewrites the uncompressed size the archive declares for its first entry
// (local header and central directory): a small archive that claims a huge
// file.
inline std::string ClaimSize(std::string zipBytes, uint32_t size)
{
    auto put = [&zipBytes](size_t at, uint32_t value) { memcpy(&zipBytes[at], &value, 4); };
    put(22, size);
    const size_t central = zipBytes.find(std::string("PK\x01\x02", 4));
    put(central + 24, size);
    return zipBytes;
}

} // namespace asyncgame
