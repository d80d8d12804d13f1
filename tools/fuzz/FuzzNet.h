// The network's outside inputs for the fuzz targets: bytes from a peer fed
// to the runtime's readers through a connected pair of local sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvane::fuzz {

// Stream reassembly: the first byte picks a client socket (wrapped or raw),
// a server's client logging in, or the client's side of the login; the rest
// arrives in pieces whose sizes the data picks.
void NetPackets(const uint8_t* data, size_t size);
// WebSocket frames: the first byte picks a WebSocket server's client (its
// upgrade request, then frames) or the WebSocket client (the server's reply,
// then frames).
void NetWebSocket(const uint8_t* data, size_t size);
// Reliable-UDP datagrams, cut by the data, through the reliable filter and
// the datagram unpacking.
void NetReliable(const uint8_t* data, size_t size);

}  // namespace solvane::fuzz
