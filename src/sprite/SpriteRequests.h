// The steps of a background sprite load that run outside the sprite: the
// file's bytes arriving (any thread) and their decode on a job worker.
// CSprite::LoadFromFileAsync starts a load, CSprite::SetupFromRequest ends it.
#pragma once

// The file's bytes (a MemoryManager block, taken over) for the request of
// that id: decoding starts, or state 13 without bytes. Bytes for a request
// that is gone are freed.
void SpriteAddAsyncLoadFunc(const char* data, int length, long requestId);
