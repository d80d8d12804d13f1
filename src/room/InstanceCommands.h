// The runner side of the script functions that create, destroy and change
// instances. Creation runs the pre-create and create events at once, nested
// in the calling event; destruction runs the destroy and clean-up events and
// marks the instance, which the stage's sweep removes.
#pragma once

class CInstance;
class QXObjectBase;

// A new instance in the running room at the depth; null without a running
// room or for an object that does not exist (raised as a script error).
CInstance* Command_Create_Depth(int objectIndex, float x, float y, int depth, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables);
// The same on the layer of that id or (case-insensitive) name.
CInstance* Command_Create_Layer(int objectIndex, float x, float y, int layerId, QXObjectBase* sequenceInstance,
                                QXObjectBase* variables);
CInstance* Command_Create_Layer(int objectIndex, float x, float y, const char* layerName,
                                QXObjectBase* sequenceInstance, QXObjectBase* variables);
// Copies every variable of source into destination (null source: nothing).
void ShallowCopyVars(QXObjectBase* destination, QXObjectBase* source);
void Command_Destroy(QXObjectBase* instance);
void Command_Change(QXObjectBase* instance, int objectIndex, bool runEvents);
