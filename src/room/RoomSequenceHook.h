// Rooms list the sequences they place, and their sequence elements play
// through sequence instances; the sequence code, which lies above rooms,
// installs the builders and the drawer at start-up. Until then rooms place
// no sequences and sequence elements stay unbuilt and undrawn.
#pragma once

class CRoom;
struct CLayer;
struct CLayerSequenceElement;

// list: the room record's sequence list in the game file (a signed count,
// then that many signed sequence indices), already checked to lie inside it.
using RoomSequenceBuilder = void (*)(CRoom* room, const void* list);

void Room_SetSequenceBuilder(RoomSequenceBuilder builder);
void Room_BuildSequences(CRoom* room, const void* list);

// An element's sequence instance made (false: none could be made, the
// element stays unbuilt) and let go of when its run-time data is cleaned.
using SequenceElementBuilder = bool (*)(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
using SequenceElementCleaner = void (*)(CRoom* room, CLayerSequenceElement* element);

void Room_SetSequenceElementHooks(SequenceElementBuilder build, SequenceElementCleaner clean);
bool Room_BuildSequenceElement(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
void Room_CleanSequenceElement(CRoom* room, CLayerSequenceElement* element);

// Draws a sequence element where the layer pass reaches it; rect is the
// area being drawn (left, top, right, bottom in room units).
using SequenceElementDrawer = void (*)(const float rect[4], CLayer* layer, CLayerSequenceElement* element);

void Room_SetSequenceElementDrawer(SequenceElementDrawer drawer);
void Room_DrawSequenceElement(const float rect[4], CLayer* layer, CLayerSequenceElement* element);
