/*
 * Wraps a pthread mutex that its holder may lock again; each successful Lock needs its own Unlock.
 */
#include "core/Mutex.h"

Mutex::Mutex(const char* name)
{
    Init(name);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Init(const char*)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    // The initialised mutex no longer depends on the attributes.
    pthread_mutexattr_destroy(&attr);
}

bool Mutex::Lock()
{
    return pthread_mutex_lock(&m_Mutex) == 0;
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}
