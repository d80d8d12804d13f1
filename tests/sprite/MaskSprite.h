// A one-frame precise sprite drawn as pixel art ('#' solid, anything else
// clear), with its mask laid out over the bounding box as the game data
// stores it. Used by the collision tests of sprites and instances.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

class MaskSprite : public CSprite {
public:
    // The box defaults to the whole image.
    MaskSprite(std::vector<std::string> rows, int xOrigin, int yOrigin) : MaskSprite(rows, xOrigin, yOrigin, {})
    {
        m_bbox = {0.0f, 0.0f, float(m_width - 1), float(m_height - 1)};
        BuildMask();
    }
    MaskSprite(std::vector<std::string> rows, int xOrigin, int yOrigin, tagQXRECT box)
        : m_rows(std::move(rows))
    {
        m_width = m_rows.empty() ? 1 : int32_t(m_rows[0].size());
        m_height = int32_t(m_rows.size());
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
        m_numFrames = 1;
        m_collisionKind = COLLISION_PRECISE;
        m_loadedFromData = true;
        m_bbox = box;
        BuildMask();
    }

    ~MaskSprite() override { m_nineSlice = nullptr; }

    // Turns on nine-slice settings; modes: left, top, right, bottom, centre.
    void NineSlice(int left, int top, int right, int bottom, std::vector<int> modes)
    {
        m_slice.m_left = left;
        m_slice.m_top = top;
        m_slice.m_right = right;
        m_slice.m_bottom = bottom;
        for (size_t i = 0; i < 5 && i < modes.size(); ++i) m_slice.m_tileMode[i] = modes[i];
        m_slice.m_enabled = true;
        m_nineSlice = &m_slice;
    }

    // The art itself, for reference answers: false outside the image.
    bool Art(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && m_rows[size_t(y)][size_t(x)] == '#';
    }
    // Solid in the art and inside the box (what the mask holds).
    bool Solid(int x, int y) const
    {
        return float(x) >= m_bbox.left && float(x) <= m_bbox.right && float(y) >= m_bbox.top &&
               float(y) <= m_bbox.bottom && Art(x, y);
    }

    // Drops the mask: the sprite then counts as solid everywhere.
    void WithoutMask()
    {
        m_dataMasks = nullptr;
        m_numDataMasks = 0;
    }

    void BuildMask()
    {
        const int left = int(m_bbox.left), top = int(m_bbox.top);
        const int right = int(m_bbox.right), bottom = int(m_bbox.bottom);
        const int stride = (right - left + 1 + 7) / 8;
        m_bytes.assign(size_t(stride * (bottom - top + 1)), 0);
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (Art(x, y)) m_bytes[size_t((y - top) * stride + (x - left) / 8)] |= uint8_t(0x80 >> ((x - left) % 8));
            }
        }
        m_dataMasks = m_bytes.data();
        m_numDataMasks = 1;
        m_dataMaskBox = m_bbox;
    }

private:
    std::vector<std::string> m_rows;
    std::vector<uint8_t> m_bytes;
    CNineSliceData m_slice;
};
