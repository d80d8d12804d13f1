/*
 * Reports loading as successful without reading the data; finalizing does nothing.
 */
#include "ui/UiModule.h"

bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void FINALIZE_Yoga() {}
