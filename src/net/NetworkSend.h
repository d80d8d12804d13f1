// Sending from a socket-table slot, shared by the script functions and the
// reliable-UDP layer.
#pragma once

#include <cstdint>

// One datagram from the slot's socket (or its server's socket) to host and
// port, wrapped or not: the datagram's size or a negative failure; -1 for
// an id without a socket.
int NetworkSendUDP(int socketId, const char* host, int port, const uint8_t* bytes, int size, bool wrapped,
                   const char* functionName);
