// The links through which skeleton poses reach instances; start-up sets them.
#pragma once

void Object_ConnectSkeletons();

class CInstance;
// Frames of the animation on track 0 of the instance's pose (0 without one).
float SkeletonFrameCount(CInstance* instance);
