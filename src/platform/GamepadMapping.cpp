/*
 * Turns text lines of the form guid,name,key:value,... into SGamepadMapping objects and back.
 * SGamepadMapping::CreateFromFileAsString splits the text into lines, CreateFromString splits a
 * line into fields, and ParseBinding reads one value into the binding its key names. Lines read
 * from a file join a global list that owns them until GamepadMappings_Clear. ToString and
 * BindingsText write the same form from the stored bindings.
 */
#include "platform/GamepadMapping.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "core/Console.h"

namespace {

// A name's position here is its index in a mapping's bindings, for reading and writing alike, so
// the order must not change on its own. Whole names are compared, which keeps "leftx", "+leftx"
// and "-leftx" apart.
constexpr const char* kBindingNames[kGamepadBindingCount] = {
    "a",      "b",      "x",      "y",     "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",  "start",  "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright",
    "leftx",  "+leftx", "-leftx", "lefty", "+lefty",  "-lefty",  "rightx",  "+rightx",
    "-rightx", "righty", "+righty", "-righty", "back", "misc1", "misc2", "misc3",
    "misc4",  "paddle1", "paddle2", "paddle3", "paddle4", "touchpad", "misc5", "misc6"};

SGamepadMapping* g_mappingList = nullptr;

// Leading decimal digits; none reads as 0.
int32_t LeadingNumber(const char* text)
{
    // 64 bits leave room for one more digit after the largest accepted value, so the check below
    // runs before anything can overflow.
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

int BindingIndex(const std::string& key)
{
    for (int i = 0; i < kGamepadBindingCount; ++i)
        if (strcasecmp(key.c_str(), kBindingNames[i]) == 0) return i;
    return -1;
}

int32_t PlatformNumber(const std::string& value)
{
    if (strcasecmp(value.c_str(), "mac os x") == 0) return kMappingPlatformMac;
    if (strcasecmp(value.c_str(), "linux") == 0) return kMappingPlatformLinux;
    if (strcasecmp(value.c_str(), "android") == 0) return kMappingPlatformAndroid;
    // Any other name counts as Windows, including one that is not known.
    return kMappingPlatformWindows;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
    case kMappingPlatformMac: return "Mac OS X";
    case kMappingPlatformAndroid: return "android";
    case kMappingPlatformLinux: return "linux";
    default: return "Windows";
    }
}

void ParseBinding(GamepadBinding& binding, const std::string& value)
{
    const char* at = value.c_str();
    // Bit 1 is a leading '+', bit 2 a leading '-', and bit 4 a trailing '~' on an axis: "+a2"
    // gives axis 2 with modifiers 1, "a1~" gives axis 1 with modifiers 4.
    int32_t modifiers = 0;
    if (*at == '+') modifiers = 1, ++at;
    else if (*at == '-') modifiers = 2, ++at;
    if (*at == 'b') {
        binding = {GamepadBinding::Button, LeadingNumber(at + 1), -1, modifiers};
    } else if (*at == 'a') {
        // "a1~": the mark sits two places after the letter.
        const bool inverted = at[1] != '\0' && at[2] == '~';
        binding = {GamepadBinding::Axis, LeadingNumber(at + 1), -1, modifiers | (inverted ? 4 : 0)};
    } else if (*at == 'h') {
        // "h0.4": the mask starts three places after the letter; a shorter
        // value has no mask.
        const size_t rest = std::strlen(at);
        // "h0.4" is four characters long and gives hat 0 with mask 4; "h0" gives mask 0.
        binding = {GamepadBinding::Hat, LeadingNumber(at + 1), rest > 3 ? LeadingNumber(at + 3) : 0, modifiers};
    } else {
        // The binding keeps what it held before, and the rest of the line is still parsed.
        DebugConsoleOutput("Unable to parse gamepad mapping value - %s\n", value.c_str());
    }
}

} // namespace

SGamepadMapping::SGamepadMapping(const char* g, const char* n) : guid(g ? g : ""), name(n ? n : "") {}

// Returns a new mapping that is not in the list, so the caller owns it. Null means the text was
// null or had fewer than two commas; bad fields after those do not make it fail.
SGamepadMapping* SGamepadMapping::CreateFromString(const char* text)
{
    if (!text) return nullptr;
    const std::string all = text;
    const size_t first = all.find(',');
    if (first == std::string::npos) return nullptr;
    const size_t second = all.find(',', first + 1);
    if (second == std::string::npos) return nullptr;
    auto* mapping = new SGamepadMapping(all.substr(0, first).c_str(), all.substr(first + 1, second - first - 1).c_str());
    size_t at = second + 1;
    while (at < all.size()) {
        size_t end = all.find(',', at);
        // The last field needs no comma after it.
        if (end == std::string::npos) end = all.size();
        const std::string field = all.substr(at, end - at);
        const size_t colon = field.find(':');
        // A field without a colon ends the parse but keeps the bindings read so far. An empty
        // field does this too, so "a:b0,,b:b1" binds only "a".
        if (colon == std::string::npos) break;
        const std::string key = field.substr(0, colon);
        const std::string value = field.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->platform = PlatformNumber(value);
        } else if (!value.empty()) {
            // Unknown keys are skipped without a message, and a repeated key replaces the earlier
            // binding.
            const int index = BindingIndex(key);
            if (index >= 0) ParseBinding(mapping->bindings[index], value);
        }
        at = end + 1;
    }
    return mapping;
}

// Bindings come out in table order, not in the order they were read, each followed by a comma: an
// inverted axis 1 on "leftx" gives "leftx:a1~,".
std::string SGamepadMapping::BindingsText() const
{
    std::string text;
    for (int i = 0; i < kGamepadBindingCount; ++i) {
        const GamepadBinding& b = bindings[i];
        if (b.kind == GamepadBinding::None) continue;
        text += kBindingNames[i];
        text += ':';
        if (b.modifiers & 1) text += '+';
        else if (b.modifiers & 2) text += '-';
        text += b.kind == GamepadBinding::Axis ? 'a' : b.kind == GamepadBinding::Button ? 'b' : 'h';
        text += std::to_string(b.index);
        if (b.kind == GamepadBinding::Hat) {
            text += '.';
            text += std::to_string(b.hatMask);
        }
        if (b.kind == GamepadBinding::Axis && (b.modifiers & 4)) text += '~';
        text += ',';
    }
    return text;
}

std::string SGamepadMapping::ToString() const
{
    return guid + "," + name + ",platform:" + PlatformName(platform) + "," + BindingsText();
}

int SGamepadMapping::CreateFromFileAsString(const char* bytes, size_t length)
{
    if (!bytes) return 0;
    std::string text(bytes, length);
    text += '\n';
    int added = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which the test below
        // drops.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        SGamepadMapping* mapping = CreateFromString(line.c_str());
        if (!mapping) {
            DebugConsoleOutput("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        mapping->inList = 1;
        // New mappings go to the front, so a walk from the head meets the last line of the text
        // first. Two lines with the same guid both stay in the list.
        mapping->next = g_mappingList;
        g_mappingList = mapping;
        ++added;
    }
    return added;
}

SGamepadMapping* GamepadMappings_List() { return g_mappingList; }

void GamepadMappings_Clear()
{
    while (g_mappingList) {
        // The link is read before the delete, since it lies inside the mapping being freed.
        // Pointers taken from GamepadMappings_List are invalid afterwards.
        SGamepadMapping* next = g_mappingList->next;
        delete g_mappingList;
        g_mappingList = next;
    }
}
