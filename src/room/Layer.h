// A layer of a room: depth, offset and scrolling, visibility, scripts,
// effect and its ordered list of elements. Layers come from a pool of the
// layer manager and go back to it; they are never freed one by one.
#pragma once

#include <cstdint>

#include "core/RValue.h"

struct CLayerElementBase;
class DS_GCProxy;

// Layer types are bits: the drawing pass selects layers with a type mask.
constexpr int32_t kLayerTypeRoom = 1;
constexpr int32_t kLayerTypeUIView = 2;
constexpr int32_t kLayerTypeUIGui = 4;

// One parameter of a layer effect. Types: 1 floats, 2 int32s, 3 bytes, 4 texts.
struct CLayerEffectParam {
    char* m_name = nullptr;
    int32_t m_type = 0;
    int32_t m_count = 0;
    void* m_values = nullptr;   // 4 bytes a value (types 1, 2), 1 byte (3), an owned text pointer (4)
};

// The effect a layer of the game data names, with its parameters.
struct CLayerEffectInfo {
    CLayerEffectInfo() = default;
    CLayerEffectInfo(const CLayerEffectInfo& other);   // deep copy
    CLayerEffectInfo& operator=(const CLayerEffectInfo&) = delete;
    ~CLayerEffectInfo();

    char* m_effectType = nullptr;
    int32_t m_numParams = 0;
    CLayerEffectParam* m_params = nullptr;
    // True for an effect on one layer; false for an effect layer, whose
    // effect applies to everything drawn beneath it.
    bool m_affectsSingleLayer = true;
};

struct CLayerElementList {
    CLayerElementBase* m_pFirst = nullptr;
    CLayerElementBase* m_pLast = nullptr;
    int32_t m_count = 0;
};

struct CLayer {
    CLayer() { Reset(); }
    // The state of a fresh or returned record (owned data must be released first).
    void Reset();

    int32_t m_id;
    int32_t m_depth;
    float m_xOffset, m_yOffset;
    float m_hSpeed, m_vSpeed;
    bool m_visible;
    bool m_deleting;
    int32_t m_savedViewport[4];
    float m_savedView[4];
    bool m_dynamic;
    int32_t m_type;
    const char* m_name;         // inside the game data, or owned
    RValue m_beginScript;
    RValue m_endScript;
    bool m_effectEnabled;
    bool m_effectToBeEnabled;
    RValue m_effect;
    CLayerEffectInfo* m_effectInfo;
    int32_t m_shaderID;
    CLayerElementList m_elements;
    CLayer* m_next;
    CLayer* m_prev;
    DS_GCProxy* m_gcProxy;      // keeps struct scripts alive; made on first need

    bool IsUILayer() const { return m_type != kLayerTypeRoom; }
};
