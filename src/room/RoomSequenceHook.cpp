/*
 * Forwards the building, cleaning and drawing of sequences in rooms to callbacks installed at run
 * time. Until a callback is set, its request does nothing, and building an element reports false.
 */
#include "room/RoomSequenceHook.h"

namespace {
RoomSequenceBuilder g_RoomSequenceBuilder = nullptr;
SequenceElementBuilder g_SequenceElementBuilder = nullptr;
SequenceElementCleaner g_SequenceElementCleaner = nullptr;
SequenceElementDrawer g_SequenceElementDrawer = nullptr;
} // namespace

void Room_SetSequenceBuilder(RoomSequenceBuilder builder) { g_RoomSequenceBuilder = builder; }

void Room_BuildSequences(CRoom* room, const void* list)
{
    if (g_RoomSequenceBuilder) g_RoomSequenceBuilder(room, list);
}

void Room_SetSequenceElementHooks(SequenceElementBuilder build, SequenceElementCleaner clean)
{
    // Both hooks are replaced together, so passing null for one of them switches it off.
    g_SequenceElementBuilder = build;
    g_SequenceElementCleaner = clean;
}

bool Room_BuildSequenceElement(CRoom* room, CLayer* layer, CLayerSequenceElement* element)
{
    // False can mean that no builder is installed or that the builder itself returned false; the
    // caller cannot tell which.
    return g_SequenceElementBuilder && g_SequenceElementBuilder(room, layer, element);
}

void Room_CleanSequenceElement(CRoom* room, CLayerSequenceElement* element)
{
    if (g_SequenceElementCleaner) g_SequenceElementCleaner(room, element);
}

void Room_SetSequenceElementDrawer(SequenceElementDrawer drawer) { g_SequenceElementDrawer = drawer; }

void Room_DrawSequenceElement(const float rect[4], CLayer* layer, CLayerSequenceElement* element)
{
    if (g_SequenceElementDrawer) g_SequenceElementDrawer(rect, layer, element);
}
