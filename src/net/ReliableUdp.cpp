#include "net/ReliableUdp.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Crc32.h"
#include "core/Timing.h"
#include "net/NetworkSend.h"
#include "net/PacketFormat.h"
#include "net/Socket.h"

int64_t g_RelyResendInterval = 3000000;
int64_t g_RelyAckInterval = 1000000;

namespace {

constexpr int kRing = 255;
constexpr uint32_t kKindPlain = 0, kKindReliable = 1, kKindAck = 2;

struct SRelyAck {
    std::string host;
    int port;
    int socketId;
    uint32_t ring[kRing] = {};
    uint8_t start = 0;
    uint8_t write = 0;
    int64_t lastAck;
    int Pending() const { return (write - start + kRing) % kRing; }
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

uint32_t g_sequence = 1;
std::list<SRelyAck> g_acks;
std::list<SRelyPacket> g_pending;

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
    const uint32_t sequence = g_sequence++;
    std::vector<uint8_t> datagram = BuildDatagram(kind, sequence, body, length);
    const int sent =
        NetworkSendUDP(socketId, host, port, datagram.data(), int(datagram.size()), false, "network_send_udp_raw");
    g_pending.push_back({sequence, std::move(datagram), host, NumericAddress(host), port, socketId, Timing_Time()});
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

bool RelyAckAdd(int socketId, const char* host, int port, uint32_t sequence)
{
    SRelyAck* record = nullptr;
    for (SRelyAck& r : g_acks)
        if (r.host == host && r.port == port && r.socketId == socketId) {
            record = &r;
            break;
        }
    if (record) {
        if (std::find(std::begin(record->ring), std::end(record->ring), sequence) != std::end(record->ring)) {
            DebugConsoleOutput("Already received packet %d from %s:%d\n", int(sequence), host, port);
            return false;
        }
        record->ring[record->write] = sequence;
        record->write = uint8_t((record->write + 1) % kRing);
    } else {
        g_acks.push_back(SRelyAck{host, port, socketId, {}, 0, 0, Timing_Time()});
        record = &g_acks.back();
        record->ring[0] = sequence;
        record->write = 1;
    }
    if (record->Pending() >= kRing - 1) SendAck(*record);
    return true;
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
    if (kind == kKindReliable) return RelyAckAdd(socketId, host, port, ReadLE32(datagram + 8)) ? datagram + 12 : nullptr;
    if (kind == kKindAck) {
        if (!RelyAckAdd(socketId, host, port, ReadLE32(datagram + 8))) return nullptr;
        // Only the peer a packet went to can acknowledge it.
        for (int i = 0; i < (length - 12) / 4; ++i) {
            const uint32_t sequence = ReadLE32(datagram + 12 + 4 * i);
            for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
                if (it->sequence == sequence && it->socketId == socketId && it->port == port && it->address == host) {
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

void RelyTick()
{
    const int64_t now = Timing_Time();
    for (SRelyAck& record : g_acks)
        if (now - record.lastAck > g_RelyAckInterval && record.Pending() > 0) SendAck(record);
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
    g_sequence = 1;
}

int RelyPendingCount() { return int(g_pending.size()); }
