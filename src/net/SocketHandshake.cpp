// The client's side of the login handshake: wait for the greeting, answer
// it, wait for the server's answer. Each step has its own time limit.
#include <cstring>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/PacketFormat.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "net/WebSocketClient.h"

namespace {

// The next handshake message of exactly size bytes: 1 got it, 0 not yet,
// -1 wrong size or a failed read.
int TakeHandshakeBytes(qxSocket& socket, uint8_t* out, int size)
{
    // Messages keep their bounds here, so one of another length cannot be completed by waiting and
    // fails at once.
    if (SocketTypeIsWebSocket(socket.m_type) && socket.m_wsClient) {
        void* bytes = nullptr;
        unsigned long length = 0;
        bool text = false;
        if (!socket.m_wsClient->ReceiveMessage(&bytes, &length, &text)) return 0;
        if (length != unsigned(size)) return -1;
        memcpy(out, bytes, size_t(size));
        return 1;
    }
    // Nothing is read until the whole message is waiting, so a part needs no buffer: with 5 bytes
    // there, they stay in the socket and the next call looks again. A lower Peek result of
    // whatever cause counts as not yet, and the step's time limit ends the wait.
    if (socket.Peek() < size) return 0;
    return socket.Read(out, unsigned(size), 0) == size ? 1 : -1;
}

// Measures from m_handshakeStart, which ProcessQBSHandshake resets for each wait. Exactly at the
// limit is still in time.
bool StepExpired(qxSocket& socket, int step)
{
    const int64_t now = Timing_Time();
    if (now - socket.m_handshakeStart <= int64_t(g_network_timeout) * 1000) return false;
    DebugConsoleOutput("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", socket.m_id, step,
                       (long long)socket.m_handshakeStart, (long long)now);
    return true;
}

} // namespace

// Returns 2 when the greeting matched and the answer was sent, 1 to be called again, and 0 on
// failure.
int qxSocket::ProcessQBSHandshakeData1()
{
    uint8_t greeting[kLoginGreetingSize];
    const int got = TakeHandshakeBytes(*this, greeting, kLoginGreetingSize);
    if (got == 0) return 1;
    if (got < 0 || memcmp(greeting, kLoginGreeting, kLoginGreetingSize) != 0) return 0;
    uint8_t answer[kClientAnswerSize];
    // Four little-endian words at offsets 0, 4, 8 and 12, the same bytes on any machine.
    WriteLE32(answer, kClientSignature1);
    WriteLE32(answer + 4, kClientSignature2);
    WriteLE32(answer + 8, kClientAnswerSize);
    WriteLE32(answer + 12, 0);
    if (SocketTypeIsWebSocket(m_type) && m_wsClient) {
        // Only a negative result fails here, while the plain write below must take every byte,
        // since nothing resends a remainder.
        if (SendWSPacket(answer, kClientAnswerSize, false, false) < 0) return 0;
    } else if (Write(answer, kClientAnswerSize) != kClientAnswerSize) {
        return 0;
    }
    return 2;
}

int qxSocket::ProcessQBSHandshakeData2()
{
    uint8_t answer[kServerAnswerSize];
    const int got = TakeHandshakeBytes(*this, answer, kServerAnswerSize);
    if (got == 0) return 1;
    if (got < 0) return 0;
    // The checks cover the first 12 bytes; the console line shows all three words when one
    // differs.
    const uint32_t sig1 = ReadLE32(answer), sig2 = ReadLE32(answer + 4), size = ReadLE32(answer + 8);
    if (sig1 != kServerSignature1 || sig2 != kServerSignature2 || size != kServerAnswerSize) {
        DebugConsoleOutput("ProcessQBSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(sig1), int(sig2), int(size));
        return 0;
    }
    DebugConsoleOutput("ProcessQBSHandshakeData2 returning true %d\n", m_id);
    DebugConsoleOutput("Socket(%d): Handshake completed.\n", m_id);
    return 2;
}

// Moves m_handshakeStep from 0 to 1 to 3 and returns 1 to be called again, 2 when done, 0 on
// failure. The caller sets the step to 0 first and must stop at 2: the step stays 3, and another
// call would wait for a second answer.
int qxSocket::ProcessQBSHandshake()
{
    switch (m_handshakeStep) {
    // Only starts the clock; reading begins with the next call.
    case 0:
        m_handshakeStart = Timing_Time();
        DebugConsoleOutput("Starting QBS handshake for socket(%d) at t=%lld\n", m_id, (long long)m_handshakeStart);
        m_handshakeStep = 1;
        return 1;
    case 1: {
        const int result = ProcessQBSHandshakeData1();
        if (result == 2) {
            DebugConsoleOutput("Socket(%d): Handshake step 1 completed.\n", m_id);
            // Restarted so that the wait for the greeting does not shorten the wait for the
            // server's answer.
            m_handshakeStart = Timing_Time();
            m_handshakeStep = 3;
            return 1;
        }
        if (result == 0) {
            DebugConsoleOutput("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_id);
            return 0;
        }
        // The clock is checked only after a read attempt, so a message already waiting is accepted
        // even when the limit has passed.
        return StepExpired(*this, 1) ? 0 : 1;
    }
    case 3: {
        const int result = ProcessQBSHandshakeData2();
        if (result == 2) return 2;
        if (result == 0) {
            DebugConsoleOutput("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_id);
            return 0;
        }
        return StepExpired(*this, 2) ? 0 : 1;
    }
    default:
        return 0;
    }
}
