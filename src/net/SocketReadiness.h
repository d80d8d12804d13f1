// Which sockets have data, learnt without a system call a pass: each
// descriptor the networking pass reads is watched once by a standing poll in
// an io_uring, and the pass reads what the watches found from the ring's
// shared memory. A watched socket stays ready until a read of it finds
// nothing more waiting. Where the kernel refuses io_uring, or with
// SOLVANE_NET_POLL=1 set, the pass polls the table each time instead.
#pragma once

class qxSocket;

// Chooses the way once, when networking starts: true when the ring serves.
bool Readiness_Start();
bool Readiness_UsesRing();
// Gives the ring back, closing its descriptor, when networking ends with the
// game: every socket has gone, and the next start chooses the way again.
void Readiness_Stop();

// Marks each socket Idle or Ready from the ring, watching those not watched
// yet. False when one could not be watched: every socket is then NotPolled
// and its reader asks the socket itself.
bool Readiness_Mark(qxSocket* const* sockets, int count);

// A read of the socket found nothing more waiting: Idle until the ring
// reports data again.
void Readiness_Drained(const qxSocket& socket);

// Ends the socket's watch; called before its descriptor closes, since the
// watch holds the connection open.
void Readiness_Forget(qxSocket& socket);
