// Ini documents: sections of key and value texts, parsed from a text or a
// file (the save area, else the bundle), looked up by exact byte-string name,
// changed in memory and written back to the save area in creation order.
// The script's ini functions and the runner's options.ini share it. The
// file areas are reached through core/FileAreaAccess.h, so names stay
// confined to the save area and the bundle.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class IniFile {
public:
    struct Key {
        std::string name;
        std::string value;
        int id = 0;  // creation number within its section
    };
    struct Section {
        std::string name;
        int id = 0;  // creation number within the document
        int nextKeyId = 0;
        std::map<std::string, Key> keys;
    };

    // An empty document without a file name: never written.
    IniFile() = default;
    // A document bound to a file name; with readNow its text is read from the
    // save area when the file is there, else from the bundle. A file that
    // cannot be read leaves the document empty.
    IniFile(const char* fileName, bool readNow);

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a text into the document (malformed text is passed over).
    void SetText(const char* text, size_t length);
    // Reads and parses the named file; false when nothing could be read.
    bool ReadIniFile();

    Section* GetSection(const char* name);
    Key* GetKey(const char* section, const char* key);
    // atoi of the value, or fallback when the key is absent.
    int ReadInt(const char* section, const char* key, int fallback);

    // Stores a copy of value (the empty text for null), creating the section
    // and key when missing. Section "SYSTEM_COMMAND" stores nothing: its key
    // "INI_FILE_FLUSH" with value "NOW" writes the document at once. False
    // only when section or key is null.
    bool SetKey(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The document's text in creation order: "[section]" lines and
    // key="value" lines, each ended by CR LF. A changed document with a file
    // name is also written to the save area; *writeFailed (when given) tells
    // whether that write failed, which keeps the document marked changed.
    std::string WriteIniFile(bool* writeFailed = nullptr);
    int CalcFileSize() const;

    const char* FileName() const { return m_hasName ? m_fileName.c_str() : nullptr; }
    bool Dirty() const { return m_dirty; }

private:
    void Parse(const char* text, size_t length);
    std::string Text() const;

    std::string m_fileName;
    bool m_hasName = false;
    bool m_dirty = false;
    int m_nextSectionId = 0;
    std::map<std::string, Section> m_sections;
};
