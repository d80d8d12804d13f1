// Fonts rendered at run time from a Debian TTF on the headless device: the
// bundle reader is pointed at real paths, the font table starts empty and
// the glyph cache's page size is put back afterwards.
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GfxFixture.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"
#include "sprite/GlyphCache.h"

namespace fttest {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Codes of a text as the drawing code takes them.
inline std::vector<uint32_t> Codes(const std::string& text)
{
    std::vector<uint32_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

class FreeTypeTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        m_hooks = TextureLoad_GetHooks();
        TextureLoadHooks hooks = m_hooks;
        hooks.readSaveFile = [](const char*, uint32_t*) -> char* { return nullptr; };
        hooks.readBundleFile = ReadPath;
        TextureLoad_SetHooks(hooks);
        m_pageSize = g_Run.fontTexturePageSize;
        Font_Init();
        m_saved = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        Font_Init();
        GR_Texture_End();
        g_pDebugConsole = m_saved;
        g_Run.fontTexturePageSize = m_pageSize;
        TextureLoad_SetHooks(m_hooks);
        GfxTest::TearDown();
    }

    // A whole file by path, as the bundle reader hands files out.
    static char* ReadPath(const char* name, uint32_t* length)
    {
        std::ifstream in(name, std::ios::binary);
        if (!in) return nullptr;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto* data = static_cast<char*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
        std::memcpy(data, bytes.data(), bytes.size());
        *length = static_cast<uint32_t>(bytes.size());
        return data;
    }

    // DejaVu Sans added as game code adds a font file; null when it failed.
    CFontQB* AddDejaVu(float size = 12, int first = 32, int last = 128)
    {
        const int index = Font_Add(kDejaVu, size, false, false, first, last);
        return index >= 0 ? Font_Data(index) : nullptr;
    }

    std::string Log() const { return m_console.text; }

private:
    TextureLoadHooks m_hooks{};
    int32_t m_pageSize = 1024;
    TConsole* m_saved = nullptr;
    spritetest::CaptureConsole m_console;
};

} // namespace fttest
