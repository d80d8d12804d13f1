/*
 * Manages the memory a socket owns, from construction to the destructor. The read buffer belongs
 * to the memory manager while the send buffer, WebSocket message and protocol text go to free, so
 * each block must be released the way it was obtained. AllocateBuffer replaces the read buffer and
 * loses its bytes; GrowReadBuffer keeps a prefix and never shrinks.
 */
#include "net/Socket.h"

#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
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
    // Deleted before Close because the client's stream was built on this socket.
    delete m_wsClient;
    delete m_wsURL;
    Close();
    MemoryManager::Free(m_readBuffer);
    free(m_sendBuffer);
    free(m_wsMessage);
    free(m_wsProtocol);
}

void qxSocket::AllocateBuffer(int32_t size)
{
    MemoryManager::Free(m_readBuffer);
    m_readBuffer = size > 0 ? static_cast<uint8_t*>(MemoryManager::_Alloc(uint64_t(size), __FILE__, __LINE__, false))
                            : nullptr;
    // The size is 0 whenever there is no buffer.
    m_readBufferSize = m_readBuffer ? size : 0;
}

void qxSocket::GrowReadBuffer(int64_t size, int32_t keep)
{
    if (size <= m_readBufferSize) return;
    auto* grown = static_cast<uint8_t*>(MemoryManager::_Alloc(uint64_t(size), __FILE__, __LINE__, false));
    // Callers bound the size, as for every buffer of the socket.
    if (!grown) abort();
    if (keep > 0) memcpy(grown, m_readBuffer, size_t(keep));
    MemoryManager::Free(m_readBuffer);
    m_readBuffer = grown;
    m_readBufferSize = int32_t(size);
}

void qxSocket::Grow(uint8_t*& buffer, int32_t& capacity, int64_t size, int32_t keep)
{
    // realloc keeps every byte, so keep needs no work of its own.
    (void)keep;
    GrowBytes(buffer, capacity, size);
}

void qxSocket::DestroyWebSocketClient()
{
    // Null tells the handshake code to use the descriptor directly.
    delete m_wsClient;
    m_wsClient = nullptr;
}
