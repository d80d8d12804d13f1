/*
 * Gives the device calls empty bodies, and group and asset loaders that read none of their input
 * and report success.
 */
#include "audio/AudioModule.h"

void Audio_Init() {}
void Audio_Tick() {}
void Audio_Quit() {}
void Audio_EngineReportStatus() {}
bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, const uint8_t* base, int group) { return true; }
bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
