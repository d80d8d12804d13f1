// The skeleton script functions' registrar; the graphics registrar calls it.
#pragma once

void AddSkeletonFunctions();
