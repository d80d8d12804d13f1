// The texture script functions: used sizes, preloading, priority, the
// coordinates of a page entry, the global texture scale and corner ids.
#pragma once

void AddTextureFunctions();
