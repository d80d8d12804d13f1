/*
 * Parses ini text leniently into maps keyed by name and prints it back in creation order. The
 * constructor, SetText and ReadIniFile feed Parse, which moves a forward-only cursor through the
 * text; SetKey and the delete methods change the maps and mark the document changed. WriteIniFile
 * prints the whole document but touches the disk only when it is changed and has a file name.
 */
#include "data/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// One pass over a text in the ini dialect: nothing fails, whatever does not
// parse is passed over.
struct Parser {
    const char* text;
    size_t length;
    size_t pos = 0;

    bool AtEnd() const { return pos >= length; }

    // Passes whitespace and comments; true when a line feed was passed.
    bool Skip()
    {
        bool passedLineFeed = false;
        while (!AtEnd()) {
            const char c = text[pos];
            if (IsSpace(c)) {
                // Only a line feed counts: ReadKey takes it as the sign that the value after "="
                // is empty.
                passedLineFeed |= c == '\n';
                ++pos;
            } else if (c == '#' || c == ';') {
                while (!AtEnd() && !IsLineEnd(text[pos])) ++pos;
            } else {
                break;
            }
        }
        return passedLineFeed;
    }

    // The next "[name]"; false when there is none.
    bool ReadSection(std::string* name)
    {
        Skip();
        while (!AtEnd() && text[pos] != '[') ++pos;
        if (AtEnd()) return false;
        const size_t start = pos + 1;
        // The search is not limited to the line, so a name may run on to a bracket further down.
        const void* close = memchr(text + start, ']', length - start);
        if (!close) {
            // Without a closing bracket no later section can open either, so the rest is given up
            // and Parse's loop ends.
            pos = length;
            return false;
        }
        const size_t end = size_t(static_cast<const char*>(close) - text);
        name->assign(text + start, end - start);
        pos = end + 1;
        return true;
    }

    // The next key and its value; false when none comes (at the end, at a
    // "[", or a key whose unquoted value is empty).
    bool ReadKey(std::string* name, std::string* value)
    {
        Skip();
        if (AtEnd() || text[pos] == '[') return false;
        const void* equals = memchr(text + pos, '=', length - pos);
        if (!equals) {
            pos = length;
            return false;
        }
        const size_t end = size_t(static_cast<const char*>(equals) - text);
        size_t nameEnd = end;
        // Blanks and comment marks just before the equals sign are not part of the name: "speed
        // ;=5" gives "speed".
        while (nameEnd > pos && (IsSpace(text[nameEnd - 1]) || text[nameEnd - 1] == '#' || text[nameEnd - 1] == ';'))
            --nameEnd;
        name->assign(text + pos, nameEnd - pos);
        pos = end + 1;
        // For "a=" followed by a line "b=1", the cursor now stands at b, so dropping a does not
        // cost the next key.
        if (Skip()) return false;
        value->clear();
        // A text that ends right after the equals sign still gives the key, with an empty value.
        if (AtEnd()) return true;
        const char first = text[pos];
        if (first == '"' || first == '\'') {
            // There are no escapes: the value runs to the next quote of the same sort or the line
            // end, and whatever follows the closing quote on that line is passed over.
            const size_t start = ++pos;
            while (!AtEnd() && text[pos] != first && !IsLineEnd(text[pos])) ++pos;
            value->assign(text + start, pos - start);
            while (!AtEnd() && !IsLineEnd(text[pos])) ++pos;
            return true;
        }
        const size_t start = pos;
        while (!AtEnd() && text[pos] != '#' && text[pos] != ';' && !IsLineEnd(text[pos])) ++pos;
        // Blanks before a comment or line end are cut: "a=5 ;note" gives "5".
        size_t stop = pos;
        while (stop > start && (text[stop - 1] == ' ' || text[stop - 1] == '\t')) --stop;
        value->assign(text + start, stop - start);
        return true;
    }
};

// The maps iterate by name, so printing needs this second order. The pointers lead into the map
// and hold only while its entries stay.
template <typename Entry>
std::vector<const Entry*> ByCreation(const std::map<std::string, Entry>& entries)
{
    std::vector<const Entry*> order;
    order.reserve(entries.size());
    for (const auto& [name, entry] : entries) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    return order;
}

} // namespace

// m_hasName keeps a null file name apart from an empty one, as m_fileName is empty for both.
IniFile::IniFile(const char* fileName, bool readNow) : m_fileName(fileName ? fileName : ""), m_hasName(fileName != nullptr)
{
    if (readNow) ReadIniFile();
}

void IniFile::SetText(const char* text, size_t length) { Parse(text ? text : "", text ? length : 0); }

bool IniFile::ReadIniFile()
{
    if (!m_hasName) return false;
    uint32_t length = 0;
    char* data = BufferFile_Read(m_fileName.c_str(), &length);
    if (!data) return false;
    Parse(data, length);
    // Parse has copied what it keeps into strings, so the buffer can go.
    MemoryManager::Free(data);
    return true;
}

// Adds to what the document already holds: a section present from an earlier parse counts as
// repeated, so its keys in the new text are dropped. m_dirty is left alone, so loading by itself
// causes no write.
void IniFile::Parse(const char* text, size_t length)
{
    Parser parser{text, length};
    // Passes a UTF-8 byte order mark; the length test must come first to keep the compare inside
    // the text.
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) parser.pos = 3;

    // Keys go to the current section; none before the first section, and
    // none after a repeated section name (its keys are dropped).
    Section* current = nullptr;
    std::string name, value;
    auto openSection = [&]() {
        // A repeated name uses up a number too; the gap is harmless because only the order of the
        // numbers matters.
        const int id = m_nextSectionId++;
        auto [it, added] = m_sections.try_emplace(name);
        if (added) {
            it->second.name = name;
            it->second.id = id;
        }
        // The pointer stays good while further sections are added, since std::map does not move
        // its entries.
        current = added ? &it->second : nullptr;
    };
    if (parser.ReadSection(&name)) openSection();
    // Each turn moves the cursor or ends the loop: a failed ReadKey has passed an equals sign,
    // reached the end or stopped at a "[", which ReadSection then passes.
    while (!parser.AtEnd()) {
        if (parser.ReadKey(&name, &value)) {
            // The first of two equal keys wins: "a=1" and then "a=2" keeps 1.
            if (current && !current->keys.count(name)) {
                Key& key = current->keys[name];
                key.name = name;
                key.value = value;
                key.id = current->nextKeyId++;
            }
        } else if (!parser.AtEnd() && text[parser.pos] == '[') {
            if (parser.ReadSection(&name)) openSection();
        }
    }
}

IniFile::Section* IniFile::GetSection(const char* name)
{
    if (!name) return nullptr;
    auto it = m_sections.find(name);
    return it == m_sections.end() ? nullptr : &it->second;
}

IniFile::Key* IniFile::GetKey(const char* section, const char* key)
{
    Section* s = GetSection(section);
    if (!s || !key) return nullptr;
    auto it = s->keys.find(key);
    return it == s->keys.end() ? nullptr : &it->second;
}

int IniFile::ReadInt(const char* section, const char* key, int fallback)
{
    const Key* k = GetKey(section, key);
    // The fallback is for absent keys only: "12px" gives 12, and a value without a leading number
    // gives 0.
    return k ? atoi(k->value.c_str()) : fallback;
}

bool IniFile::SetKey(const char* section, const char* key, const char* value)
{
    if (!section || !key) return false;
    // Set before the command test, so that a flush finds the document changed and writes it even
    // when no key was altered.
    m_dirty = true;
    if (strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (strcmp(key, "INI_FILE_FLUSH") == 0 && value && strcmp(value, "NOW") == 0) WriteIniFile();
        return true;
    }
    Key* k = GetKey(section, key);
    if (!k) {
        Section* s = GetSection(section);
        if (!s) {
            s = &m_sections[section];
            s->name = section;
            s->id = m_nextSectionId++;
        }
        k = &s->keys[key];
        k->name = key;
        // Numbers are not reused, so a key deleted and set again is printed last in its section.
        k->id = s->nextKeyId++;
    }
    k->value = value ? value : "";
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    Section* s = GetSection(section);
    // The erase comes last in the test, after both null checks. A section that loses its last key
    // stays and still prints its header.
    if (!s || !key || s->keys.erase(key) == 0) return false;
    m_dirty = true;
    return true;
}

bool IniFile::DeleteSection(const char* section)
{
    if (!section || m_sections.erase(section) == 0) return false;
    m_dirty = true;
    return true;
}

std::string IniFile::Text() const
{
    std::string text;
    text.reserve(size_t(CalcFileSize()));
    for (const Section* s : ByCreation(m_sections)) {
        text += '[';
        text += s->name;
        text += "]\r\n";
        for (const Key* k : ByCreation(s->keys)) {
            text += k->name;
            // Values are always quoted, so empty ones and those with outer blanks survive being
            // read again.
            text += "=\"";
            text += k->value;
            text += "\"\r\n";
        }
    }
    return text;
}

int IniFile::CalcFileSize() const
{
    size_t size = 0;
    for (const auto& [name, s] : m_sections) {
        // The 4 is the two brackets and CR LF; the 5 below is the equals sign, two quotes and CR
        // LF. Section "a" with k="v" takes 5 + 7 = 12 bytes, just what Text appends.
        size += name.size() + 4;
        for (const auto& [keyName, k] : s.keys) size += keyName.size() + k.value.size() + 5;
    }
    return int(size);
}

std::string IniFile::WriteIniFile(bool* writeFailed)
{
    std::string text = Text();
    bool failed = false;
    if (m_dirty && m_hasName) {
        // A failed write keeps the document marked changed, so a later
        // close or flush tries again.
        failed = !BufferFile_Write(m_fileName.c_str(), text.data(), text.size());
        if (failed) DebugConsoleOutput("ini: unable to write \"%s\"\n", m_fileName.c_str());
        else m_dirty = false;
    }
    if (writeFailed) *writeFailed = failed;
    return text;
}
