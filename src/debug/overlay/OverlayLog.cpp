#include "debug/overlay/OverlayLog.h"

#include "core/Mutex.h"

int ImGuiTextBuffLimit = 10240;

std::string& ImGuiTextBuff()
{
    static std::string text;
    return text;
}

Mutex& ImGuiTextMutex()
{
    static Mutex mutex("g_ImGuiTextMutex");
    return mutex;
}

void OverlayLog_Trim(std::string& text, size_t limit)
{
    if (text.size() <= limit) return;
    const size_t excess = text.size() - limit;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        // A two-character break ("\r\n", "\n\r") counts as one.
        const char other = c == '\n' ? '\r' : '\n';
        i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
        if (i >= excess && i < text.size()) {
            text.erase(0, i);
            return;
        }
    }
    // No line starts late enough: the log would grow without bound (and
    // every later line would rescan it), so the oldest bytes go mid-line,
    // never inside a UTF-8 sequence.
    size_t cut = excess;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    text.erase(0, cut);
}

void ImGui_OutputFunc(const char* text)
{
    if (!text) return;
    ImGuiTextMutex().Lock();
    std::string& buff = ImGuiTextBuff();
    buff += text;
    OverlayLog_Trim(buff, size_t(ImGuiTextBuffLimit > 0 ? ImGuiTextBuffLimit : 0));
    ImGuiTextMutex().Unlock();
}
