/*
 * Stores one process-wide pointer without taking ownership: setting it does not release the
 * previous struct.
 */
#include "audio/AudioBusStructs.h"

namespace {
QXObjectBase* g_mainBusStruct = nullptr;
} // namespace

namespace AudioBusStructManager {

QXObjectBase* GetMainBusStruct() { return g_mainBusStruct; }
void SetMainBusStruct(QXObjectBase* main) { g_mainBusStruct = main; }

} // namespace AudioBusStructManager
