#include "net/Socket.h"

#include <cstdlib>
#include <cstring>

#include "net/ReliableUdp.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketURL.h"

qxSocket::qxSocket(eSocketType type, int32_t maxMessageSize) : m_type(type), m_maxMessageSize(maxMessageSize) {}

qxSocket::qxSocket(int descriptor, eSocketType type, int32_t maxMessageSize, bool allocateBuffer)
    : m_descriptor(descriptor), m_type(type), m_maxMessageSize(maxMessageSize)
{
    if (allocateBuffer) AllocateBuffer(4096);
}

qxSocket::~qxSocket()
{
    delete m_wsClient;
    delete m_wsURL;
    Close();
    free(m_readBuffer);
    free(m_sendBuffer);
    free(m_wsMessage);
    free(m_wsProtocol);
}

void qxSocket::AllocateBuffer(int32_t size)
{
    free(m_readBuffer);
    m_readBuffer = static_cast<uint8_t*>(malloc(size_t(size)));
    m_readBufferSize = m_readBuffer ? size : 0;
}

void qxSocket::Grow(uint8_t*& buffer, int32_t& capacity, int64_t size, int32_t keep)
{
    // realloc keeps every byte, so keep needs no work of its own.
    (void)keep;
    GrowBytes(buffer, capacity, size);
}

void qxSocket::DestroyWebSocketClient()
{
    delete m_wsClient;
    m_wsClient = nullptr;
}
