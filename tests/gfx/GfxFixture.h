// A 64 x 48 game drawn headless on the software GL, with helpers that draw
// coloured rectangles through the batch and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/VertexBatch.h"
#include "gfx/headless/HeadlessGraphics.h"

#include <GLES3/gl3.h>

constexpr int kGameWidth = 64;
constexpr int kGameHeight = 48;

// Colours are written alpha << 24 | blue << 16 | green << 8 | red.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// The draws the batch hands to the GL, as a test records them.
struct Draw {
    int prim, count;
};
inline std::vector<Draw>& Draws()
{
    static std::vector<Draw> draws;
    return draws;
}
// Starts recording into Draws(), empty; the device's tear-down stops it.
inline void RecordDraws()
{
    Draws().clear();
    Graphics_SetDrawHook([](int prim, int count) { Draws().push_back({prim, count}); });
}

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graphics_SetBackend(HeadlessGraphicsBackend());
        ASSERT_TRUE(GR_D3D_Init(kGameWidth, kGameHeight, 0));
        // CI has Mesa's software renderer: no context is a fault, not a skip.
        ASSERT_TRUE(Graphics::Initialised()) << "no EGL device";
        Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
    }
    void TearDown() override { TearDownDevice(); }

public:
    static void TearDownDevice()
    {
        GR_D3D_End();
        Graphics_SetBackend(nullptr);
        Graphics_SetDrawHook(nullptr);
        while (g_States.stackCount > 0) g_States.RestoreStates(false);
        g_States.Reset();
        g_States.Flush();
    }

    // Two triangles covering [x0, x1) x [y0, y1), wound clockwise on screen.
    static void Rect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f)
    {
        auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, 6));
        const Vertex16 q[6] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour},
                               {x1, y1, z, colour}, {x0, y1, z, colour}, {x0, y0, z, colour}};
        std::memcpy(v, q, sizeof q);
    }
    // The same rectangle wound the other way.
    static void RectReversed(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, 6));
        const Vertex16 q[6] = {{x0, y0, 0, colour}, {x1, y1, 0, colour}, {x1, y0, 0, colour},
                               {x1, y1, 0, colour}, {x0, y0, 0, colour}, {x0, y1, 0, colour}};
        std::memcpy(v, q, sizeof q);
    }

    static uint32_t Pixel(int x, int y)
    {
        uint8_t p[4] = {};
        EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
        return Rgba(p[0], p[1], p[2], p[3]);
    }
};

// Collects the debug console's lines while it lives.
class ConsoleLines {
public:
    ConsoleLines()
    {
        m_saved = pOutputFunc;
        Lines().clear();
        pOutputFunc = [](const char* text) { Lines().emplace_back(text); };
    }
    ~ConsoleLines() { pOutputFunc = m_saved; }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    bool Has(const std::string& text) const
    {
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    void (*m_saved)(const char*);
};

inline std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}
