// Reliable UDP: datagrams with a check value and a sequence number,
// acknowledged in batches and resent until acknowledged. Records are
// global and matched by socket id, host and port.
#pragma once

#include <cstdint>

// Sends bytes as one reliable datagram: the payload length, -4 when the
// send reported 12 bytes or fewer, or a failed send's result minus 12.
int RelySendReliable(int socketId, const char* host, int port, const uint8_t* bytes, int length);
// The start of the payload, or null when the datagram was consumed or
// dropped.
unsigned char* RelyFilterIncomingPacket(int socketId, unsigned char* datagram, int length, const char* host, int port);
// Records a received sequence number; false for a duplicate.
bool RelyAckAdd(int socketId, const char* host, int port, uint32_t sequence);
void RelyTick();
// Forgets every record and pending packet (shut-down, tests).
void RelyReset();
// Packets sent and not acknowledged yet.
int RelyPendingCount();

// The resend and acknowledgement intervals in microseconds (tests shorten
// them).
extern int64_t g_RelyResendInterval;
extern int64_t g_RelyAckInterval;
