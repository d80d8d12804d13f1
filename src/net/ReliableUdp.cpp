#include "net/ReliableUdp.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Crc32.h"
#include "core/Timing.h"
#include "net/NetworkSend.h"
#include "net/PacketFormat.h"
#include "net/Socket.h"
#include "net/SocketTable.h"

int64_t g_RelyResendInterval = 3000000;
int64_t g_RelyAckInterval = 1000000;

namespace {

constexpr int kRing = 255;
constexpr uint32_t kKindPlain = 0, kKindReliable = 1, kKindAck = 2;

// A datagram that came before the one the peer sent ahead of it: kept until
// the gap fills (an acknowledgement keeps only its place in the order).
struct SRelyHeld {
    bool data;
    std::vector<uint8_t> payload;
    int64_t since;
};

struct SRelyAck {
    std::string host;
    int port;
    int socketId;
    uint32_t ring[kRing] = {};
    uint8_t start = 0;
    uint8_t write = 0;
    int64_t lastAck;
    // The peer numbers what it sends here 1, 2, 3...: next is the number to
    // hand on next, held those that came early.
    uint32_t next = 1;
    std::map<uint32_t, SRelyHeld> held;
    int Pending() const { return (write - start + kRing) % kRing; }
};

// The numbers a socket gives what it sends to one peer, in a row of their
// own so that the peer can tell a gap (a datagram still to come) from the
// numbers taken by other peers.
struct SRelyCounter {
    int socketId;
    std::string address;
    int port;
    uint32_t next = 1;
};

// Payloads that came into order, waiting to be handed to their socket.
struct SRelyReleased {
    int socketId;
    std::string host;
    int port;
    std::vector<uint8_t> payload;
};

struct SRelyPacket {
    uint32_t sequence;
    std::vector<uint8_t> datagram;
    std::string host;     // as game code named it, for the resends
    std::string address;  // its numeric address, matched against acks
    int port;
    int socketId;
    int64_t lastSend;
};

std::list<SRelyCounter> g_counters;
std::list<SRelyAck> g_acks;
std::list<SRelyPacket> g_pending;
std::deque<SRelyReleased> g_released;

// How many numbers past the next one a receiver keeps: as many as the ring
// that acknowledges them.
constexpr int32_t kHoldWindow = kRing - 1;
// A gap that no resend has filled in this long is given up (its sender
// dropped the datagram): what came after it is handed on.
constexpr int64_t kGapResends = 10;

uint32_t TakeSequence(int socketId, const std::string& address, int port)
{
    for (SRelyCounter& c : g_counters)
        if (c.socketId == socketId && c.port == port && c.address == address) return c.next++;
    g_counters.push_back({socketId, address, port, 2});
    return 1;
}

std::vector<uint8_t> BuildDatagram(uint32_t kind, uint32_t sequence, const uint8_t* body, size_t length)
{
    std::vector<uint8_t> datagram(12 + length);
    WriteLE32(datagram.data() + 4, kind);
    WriteLE32(datagram.data() + 8, sequence);
    if (length > 0) memcpy(datagram.data() + 12, body, length);
    WriteLE32(datagram.data(), CalcCRC(datagram.data() + 4, int32_t(datagram.size() - 4)));
    return datagram;
}

std::string NumericAddress(const char* host)
{
    char* text = qxSocket::ResolveToString(host);
    std::string out = text ? text : host;
    delete[] text;
    return out;
}

int SendKept(uint32_t kind, int socketId, const char* host, int port, const uint8_t* body, size_t length)
{
    std::string address = NumericAddress(host);
    const uint32_t sequence = TakeSequence(socketId, address, port);
    std::vector<uint8_t> datagram = BuildDatagram(kind, sequence, body, length);
    const int sent =
        NetworkSendUDP(socketId, host, port, datagram.data(), int(datagram.size()), false, "network_send_udp_raw");
    g_pending.push_back({sequence, std::move(datagram), host, std::move(address), port, socketId, Timing_Time()});
    if (sent > 12) return sent - 12;
    if (sent >= 0) return -4;
    return sent - 12;
}

void SendAck(SRelyAck& record)
{
    if (record.Pending() == 0) return;
    std::vector<uint8_t> body;
    for (int i = record.start; i != record.write; i = (i + 1) % kRing) {
        uint8_t word[4];
        WriteLE32(word, record.ring[i]);
        body.insert(body.end(), word, word + 4);
    }
    SendKept(kKindAck, record.socketId, record.host.c_str(), record.port, body.data(), body.size());
    record.start = record.write;
    record.lastAck = Timing_Time();
}

} // namespace

int RelySendReliable(int socketId, const char* host, int port, const uint8_t* bytes, int length)
{
    return SendKept(kKindReliable, socketId, host, port, bytes, size_t(std::max(length, 0)));
}

namespace {

SRelyAck* FindRecord(int socketId, const char* host, int port)
{
    for (SRelyAck& r : g_acks)
        if (r.host == host && r.port == port && r.socketId == socketId) return &r;
    return nullptr;
}

// Hands on, in order, the held datagrams from the record's next number.
void ReleaseInOrder(SRelyAck& record)
{
    for (auto it = record.held.begin(); it != record.held.end() && it->first == record.next; it = record.held.erase(it)) {
        if (it->second.data)
            g_released.push_back({record.socketId, record.host, record.port, std::move(it->second.payload)});
        ++record.next;
    }
}

enum class Admission { kNow, kHeld, kDropped };

// Records a received number and decides what becomes of its datagram: on
// now (in order, or a straggler behind a gap given up), held (early), or
// dropped (a duplicate, or too far ahead to keep: unacknowledged, so its
// sender sends it again).
Admission Admit(int socketId, const char* host, int port, uint32_t sequence, bool data, const uint8_t* payload,
                size_t length)
{
    SRelyAck* record = FindRecord(socketId, host, port);
    if (record && std::find(std::begin(record->ring), std::end(record->ring), sequence) != std::end(record->ring)) {
        DebugConsoleOutput("Already received packet %d from %s:%d\n", int(sequence), host, port);
        return Admission::kDropped;
    }
    if (!record) {
        // Our senders number from 1; a peer that starts far from there is
        // taken from its first number on.
        g_acks.push_back(SRelyAck{host, port, socketId, {}, 0, 0, Timing_Time()});
        record = &g_acks.back();
        record->next = sequence < uint32_t(kRing) ? 1 : sequence;
    }
    const int32_t ahead = int32_t(sequence - record->next);
    if (ahead >= kHoldWindow) return Admission::kDropped;
    record->ring[record->write] = sequence;
    record->write = uint8_t((record->write + 1) % kRing);
    Admission admission = Admission::kNow;
    if (ahead > 0) {
        record->held[sequence] = SRelyHeld{data, data ? std::vector<uint8_t>(payload, payload + length) : std::vector<uint8_t>{},
                                           Timing_Time()};
        admission = Admission::kHeld;
    } else if (ahead == 0) {
        ++record->next;
        ReleaseInOrder(*record);
    }
    if (record->Pending() >= kRing - 1) SendAck(*record);
    return admission;
}

} // namespace

bool RelyAckAdd(int socketId, const char* host, int port, uint32_t sequence)
{
    return Admit(socketId, host, port, sequence, false, nullptr, 0) != Admission::kDropped;
}

unsigned char* RelyFilterIncomingPacket(int socketId, unsigned char* datagram, int length, const char* host, int port)
{
    // Too short for its own header: nothing to check.
    if (length < 8) {
        DebugConsoleOutput("RELY: malformed packet from %s:%d (too short).  discarding!\n", host, port);
        return nullptr;
    }
    if (CalcCRC(datagram + 4, length - 4) != ReadLE32(datagram)) {
        DebugConsoleOutput("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
        return nullptr;
    }
    const uint32_t kind = datagram[4];
    if (kind == kKindPlain) return datagram + 8;
    if ((kind == kKindReliable || kind == kKindAck) && length < 12) {
        DebugConsoleOutput("RELY: malformed packet from %s:%d (too short).  discarding!\n", host, port);
        return nullptr;
    }
    if (kind == kKindReliable) {
        const Admission a = Admit(socketId, host, port, ReadLE32(datagram + 8), true, datagram + 12, size_t(length - 12));
        return a == Admission::kNow ? datagram + 12 : nullptr;
    }
    if (kind == kKindAck) {
        if (Admit(socketId, host, port, ReadLE32(datagram + 8), false, nullptr, 0) == Admission::kDropped) return nullptr;
        // Only the peer a packet went to can acknowledge it.
        for (int i = 0; i < (length - 12) / 4; ++i) {
            const uint32_t acked = ReadLE32(datagram + 12 + 4 * i);
            for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
                if (it->sequence == acked && it->socketId == socketId && it->port == port && it->address == host) {
                    g_pending.erase(it);
                    break;
                }
            }
        }
        return nullptr;
    }
    DebugConsoleOutput("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", host, port);
    return nullptr;
}

bool RelyTakeReleased(int socketId, std::vector<uint8_t>& payload, std::string& host, int& port)
{
    for (auto it = g_released.begin(); it != g_released.end(); ++it) {
        if (it->socketId != socketId) continue;
        payload = std::move(it->payload);
        host = std::move(it->host);
        port = it->port;
        g_released.erase(it);
        return true;
    }
    return false;
}

void RelyTick()
{
    const int64_t now = Timing_Time();
    for (SRelyAck& record : g_acks) {
        if (now - record.lastAck > g_RelyAckInterval && record.Pending() > 0) SendAck(record);
        if (record.held.empty()) continue;
        int64_t oldest = now;
        for (const auto& [sequence, held] : record.held) oldest = std::min(oldest, held.since);
        if (now - oldest <= kGapResends * g_RelyResendInterval) continue;
        record.next = record.held.begin()->first;
        ReleaseInOrder(record);
    }
    // What came into order here goes to its socket, if it still has one.
    while (!g_released.empty()) {
        const int id = g_released.front().socketId;
        qxSocket* socket = id >= 0 && id < kSocketSlots && g_socket_table[id].used ? g_socket_table[id].socket : nullptr;
        if (socket && socket->m_reliable) {
            socket->HandOnReleased();
            continue;
        }
        std::vector<uint8_t> payload;
        std::string host;
        int port = 0;
        while (RelyTakeReleased(id, payload, host, port)) {}
    }
    while (!g_pending.empty()) {
        SRelyPacket& oldest = g_pending.front();
        if (now - oldest.lastSend <= g_RelyResendInterval) return;
        const int sent = NetworkSendUDP(oldest.socketId, oldest.host.c_str(), oldest.port, oldest.datagram.data(),
                                        int(oldest.datagram.size()), false, "network_send_udp_raw");
        if (sent < 0) {
            g_pending.pop_front();
            continue;
        }
        oldest.lastSend = now;
        g_pending.splice(g_pending.end(), g_pending, g_pending.begin());
        return;
    }
}

void RelyReset()
{
    g_acks.clear();
    g_pending.clear();
    g_counters.clear();
    g_released.clear();
}

int RelyPendingCount() { return int(g_pending.size()); }
