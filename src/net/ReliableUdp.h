// Reliable UDP: datagrams with a check value and a sequence number,
// acknowledged in batches and resent until acknowledged, and handed to game
// code in the order they were sent. Records are global and matched by
// socket id, host and port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sends bytes as one reliable datagram: the payload length, -4 when the
// send reported 12 bytes or fewer, or a failed send's result minus 12.
int RelySendReliable(int socketId, const char* host, int port, const uint8_t* bytes, int length);
// The start of the payload, or null when the datagram was consumed,
// dropped or held (it came before one sent ahead of it). Held datagrams
// that come into order wait for RelyTakeReleased.
unsigned char* RelyFilterIncomingPacket(int socketId, unsigned char* datagram, int length, const char* host, int port);
// Records a received number; false for a duplicate (or one too far ahead
// to keep).
bool RelyAckAdd(int socketId, const char* host, int port, uint32_t sequence);
// The next payload for the socket that came into order, with its sender;
// false when none waits.
bool RelyTakeReleased(int socketId, std::vector<uint8_t>& payload, std::string& host, int& port);
// Acknowledges, resends, gives up gaps no resend filled and hands what
// came into order to its socket.
void RelyTick();
// Forgets every record and pending packet (shut-down, tests).
void RelyReset();
// Packets sent and not acknowledged yet.
int RelyPendingCount();

// The resend and acknowledgement intervals in microseconds (tests shorten
// them).
extern int64_t g_RelyResendInterval;
extern int64_t g_RelyAckInterval;
