#include "ui/UILayers.h"

#include <memory>
#include <vector>

namespace qb::uilayer {

void UILayer::layout(float, float, float, float, int32_t space)
{
    ++m_layoutCount;
    m_lastSpace = space;
}

} // namespace qb::uilayer

namespace {

std::vector<std::unique_ptr<qb::uilayer::UILayer>>& Layers()
{
    static std::vector<std::unique_ptr<qb::uilayer::UILayer>> layers;
    return layers;
}

} // namespace

qb::uilayer::UILayer* UILayers_Get_By_Name(const char* name)
{
    if (!name) return nullptr;
    for (auto& layer : Layers())
        if (layer->name() == name) return layer.get();
    return nullptr;
}

qb::uilayer::UILayer* UILayers_Add(const char* name, int32_t flexPanelNode)
{
    auto& layers = Layers();
    for (auto& layer : layers)
        if (layer->name() == name) {
            layer = std::make_unique<qb::uilayer::UILayer>(name, flexPanelNode);
            return layer.get();
        }
    layers.push_back(std::make_unique<qb::uilayer::UILayer>(name, flexPanelNode));
    return layers.back().get();
}

void UILayers_Clear() { Layers().clear(); }
