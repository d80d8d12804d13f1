// The vertex-buffer script functions' writer sets.
#pragma once

// Checked writers (true, at start-up) validate every element against the
// vertex format; the fast ones (false) store elements in sequence, refusing
// only a buffer not open for writing and an element past the vertex's end.
void Setup_VertexBufferFunctions(bool checked);
