// The clearing, shape and hand-built primitive script functions.
#pragma once

void AddPrimitiveFunctions();
