// Named recursive mutual-exclusion lock. The name is for diagnostics only.
#pragma once

#include <pthread.h>

class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // (Re)initialises in place: for mutexes placed in raw or static storage
    // whose constructor has not run.
    void Init(const char* name);
    // False when the platform lock call failed; the runtime ignores it.
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t m_Mutex;
};
