// The fuzz programs' own connect, sendto, sendmsg and getaddrinfo, which let
// traffic reach the loopback only (FuzzLoopbackOnly.cpp).
#pragma once

#include <sys/socket.h>

// True for a loopback address (127.0.0.0/8, ::1, IPv4-mapped 127.x), a local
// socket's, or none at all (a send on a connected socket).
bool FuzzAddressIsLoopback(const sockaddr* address, socklen_t length);
