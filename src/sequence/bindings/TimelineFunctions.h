#pragma once

// The timeline section of the resource functions: timeline_exists ..
// timeline_max_moment.
void InitTimelineFunctions();
