// The display and window script functions.
#pragma once

void AddDisplayFunctions();
