// The HTTP script functions, registered by InitFileFunctions in their place.
#pragma once

void AddHttpFunctions();
