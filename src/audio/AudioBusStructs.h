// The script structs that stand for the audio buses. The main bus's struct
// is made when the audio buses are; until then there is none.
#pragma once

class QXObjectBase;

namespace AudioBusStructManager {

// The struct of the main bus, or null while the buses are not made.
QXObjectBase* GetMainBusStruct();
void SetMainBusStruct(QXObjectBase* main);

} // namespace AudioBusStructManager
