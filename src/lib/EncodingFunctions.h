// Base64 and digest functions of texts and files; the operating-system
// registrar (InitTamloFunctions) adds them.
#pragma once

void AddEncodingFunctions();
