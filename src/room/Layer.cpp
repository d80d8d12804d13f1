/*
 * Resets, copies and releases the data a layer owns. An effect description owns its texts and
 * value arrays, so copying duplicates them and the destructor frees them piece by piece.
 * Layer_Destroy releases the owned parts of a layer before the record goes back to the pool.
 */
#include "room/Layer.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "vm/StringResult.h"

// Overwrites pointers without freeing them; Layer_Destroy is the place that releases the name,
// effect and scripts first.
void CLayer::Reset()
{
    m_id = -1;
    m_depth = 0;
    m_xOffset = m_yOffset = 0;
    m_hSpeed = m_vSpeed = 0;
    m_visible = true;
    m_deleting = false;
    for (int i = 0; i < 4; ++i) {
        m_savedViewport[i] = 0;
        m_savedView[i] = 0;
    }
    m_dynamic = false;
    m_type = kLayerTypeRoom;
    m_name = nullptr;
    SetReal(&m_beginScript, -1);
    SetReal(&m_endScript, -1);
    m_effectEnabled = true;
    m_effectToBeEnabled = true;
    SetUndefined(&m_effect);
    m_effectInfo = nullptr;
    m_shaderID = -1;
    m_elements = CLayerElementList{};
    m_next = nullptr;
    m_prev = nullptr;
    m_gcProxy = nullptr;
}

CLayerEffectInfo::CLayerEffectInfo(const CLayerEffectInfo& other)
    : m_numParams(other.m_numParams), m_affectsSingleLayer(other.m_affectsSingleLayer)
{
    m_effectType = other.m_effectType ? QXStrDup(other.m_effectType) : nullptr;
    if (m_numParams <= 0) return;
    m_params = new CLayerEffectParam[size_t(m_numParams)];
    for (int32_t i = 0; i < m_numParams; ++i) {
        const CLayerEffectParam& from = other.m_params[i];
        CLayerEffectParam& to = m_params[i];
        to.m_name = from.m_name ? QXStrDup(from.m_name) : nullptr;
        to.m_type = from.m_type;
        to.m_count = from.m_count;
        // The count is kept even when there are no values, so a count above 0 does not prove that
        // m_values is set.
        if (from.m_count <= 0 || !from.m_values) continue;
        if (from.m_type == 4) {
            char** texts = static_cast<char**>(
                MemoryManager::Alloc(sizeof(char*) * uint64_t(from.m_count), __FILE__, __LINE__, true));
            char* const* source = static_cast<char* const*>(from.m_values);
            for (int32_t v = 0; v < from.m_count; ++v) texts[v] = source[v] ? QXStrDup(source[v]) : nullptr;
            to.m_values = texts;
        } else {
            // Type 3 takes one byte a value and the others four: three floats are 12 bytes, three
            // bytes are 3.
            const uint64_t bytes = uint64_t(from.m_count) * (from.m_type == 3 ? 1 : 4);
            to.m_values = MemoryManager::Alloc(bytes, __FILE__, __LINE__, false);
            memcpy(to.m_values, from.m_values, bytes);
        }
    }
}

CLayerEffectInfo::~CLayerEffectInfo()
{
    QXStrFree(m_effectType);
    for (int32_t i = 0; i < m_numParams; ++i) {
        CLayerEffectParam& p = m_params[i];
        QXStrFree(p.m_name);
        // The single texts must go before the array that holds their pointers.
        if (p.m_type == 4 && p.m_values) {
            char** texts = static_cast<char**>(p.m_values);
            for (int32_t v = 0; v < p.m_count; ++v) QXStrFree(texts[v]);
        }
        MemoryManager::Free(p.m_values);
    }
    delete[] m_params;
}

void Layer_Destroy(CLayer* layer)
{
    if (!layer) return;
    // A name inside the game data belongs to the loaded file and must not be freed; only a name
    // allocated on its own is.
    if (layer->m_name && !MemoryInWad(layer->m_name)) QXStrFree(const_cast<char*>(layer->m_name));
    layer->m_name = nullptr;
    delete layer->m_effectInfo;
    layer->m_effectInfo = nullptr;
    Layer_ReleaseScripts(layer);
    RELEASE_RValue(&layer->m_effect);
    // The record is reused, not deleted. Its element list and its links to other layers are not
    // touched here.
    CLayerManager::m_LayerPool.Return(layer);
}
