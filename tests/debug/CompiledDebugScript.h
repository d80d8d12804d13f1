// Watches and break conditions as a debugger's compiler sends them: the
// assembled words, with every variable and function named for the game to
// patch, the string table and the string pushes. Built from the assembler's
// own record of its sites, not from the game's reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gamedata/asm/Assembler.h"

namespace debugtest {

inline void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

inline void PutText(std::string& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size() + 1));
    out += text;
    out += '\0';
}

// The compiled script of an assembly text. A watch names its function sites
// by the operand's offset, a break condition by the call word's. pushes: the
// byte offsets of string operands (the word before each becomes the game's
// push of a debug string). shift moves every variable site, as a damaged
// or hostile debugger might.
inline std::string CompiledScript(const std::string& assembly, bool watch, const std::vector<uint32_t>& pushes = {},
                                  uint32_t shift = 0)
{
    const auto code = solvane::gamedata::assembly::AssembleText(assembly);
    std::string out;
    PutU32(out, uint32_t(code.words.size() * 4));
    for (const uint32_t w : code.words) PutU32(out, w);
    std::map<std::string, std::vector<uint32_t>> variables, functions;
    for (const auto& site : code.variables) variables[site.name].push_back(uint32_t(site.word * 4));
    for (const auto& site : code.functions) functions[site.name].push_back(uint32_t(site.word * 4 + (watch ? 4 : 0)));
    PutU32(out, uint32_t(variables.size()));
    for (const auto& [name, offsets] : variables) {
        PutText(out, name);
        PutU32(out, uint32_t(offsets.size()));
        for (const uint32_t offset : offsets) {
            PutU32(out, 0);  // an instance or global variable
            PutU32(out, offset + shift);
        }
    }
    PutU32(out, uint32_t(functions.size()));
    for (const auto& [name, offsets] : functions) {
        PutText(out, name);
        PutU32(out, uint32_t(offsets.size()));
        for (const uint32_t offset : offsets) PutU32(out, offset);
    }
    PutU32(out, uint32_t(code.strings.size()));
    for (const std::string& text : code.strings) PutText(out, text);
    PutU32(out, uint32_t(pushes.size()));
    for (const uint32_t offset : pushes) PutU32(out, offset);
    return out;
}

inline std::string HexOf(const std::string& bytes)
{
    std::string hex;
    char pair[3];
    for (const char c : bytes) {
        snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(c)));
        hex += pair;
    }
    return hex;
}

// NAME=HEX arguments: the compiled scripts a client sends, by the names it uses.
inline std::string ScriptArgs(const std::vector<std::pair<std::string, std::string>>& scripts)
{
    std::string args;
    for (const auto& [name, bytes] : scripts) args += " '" + name + "=" + HexOf(bytes) + "'";
    return args;
}

} // namespace debugtest
