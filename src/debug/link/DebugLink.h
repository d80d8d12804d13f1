// The debugger link: the debug server the runtime opens at start-up, the
// packet dispatcher, the debugger's states as the rest of the runtime sees
// them (connected, paused, stepping, restart pending), the per-frame tick,
// the loop that holds the game at a break, the start-up wait for the
// breakpoint list and the UDP ping that announces the game. Main thread only.
#pragma once

#include <cstdint>

class qxServer;
class qxSocket;
class DebugReply;
class DebugRequest;

// The debug server: polled once per tick.
class DbgServer {
public:
    virtual ~DbgServer() = default;
    virtual void Process() = 0;
    // The one server of this platform, on DebuggerServerPort or one of the
    // four ports after it; throws std::runtime_error when none opens.
    static DbgServer* CreateDbgServer();
};

class DbgTCPServer_Server : public DbgServer {
public:
    DbgTCPServer_Server(int port, bool nextPortsAllowed);
    ~DbgTCPServer_Server() override;
    void Process() override;
    int Port() const { return m_port; }

private:
    qxServer* m_server = nullptr;
    int m_port = -1;
};

// Where a reply goes.
class DbgSocket {
public:
    virtual ~DbgSocket() = default;
    virtual void Write(const void* data, unsigned int length) = 0;
    // Ends the link (a packet that could not be answered).
    virtual void Close() = 0;
};

// One accepted debugger connection. A reply that cannot be sent whole
// (the debugger stopped reading for longer than the socket's send time-out)
// ends the link: half a reply would leave the stream unreadable.
class DbgTCPServer_Socket : public DbgSocket {
public:
    explicit DbgTCPServer_Socket(qxSocket* socket) : m_socket(socket) {}
    void Write(const void* data, unsigned int length) override;
    void Close() override;

private:
    qxSocket* m_socket;
};

// Link state (main thread). The game's pause is g_GamePaused and the
// start-up wait g_WaitForDebugger (core run state).
extern int32_t DebuggerServerPort;
extern bool bDebuggerConnected;
extern bool Debug_GotBreakpoints;
extern bool bKillDebugServer;
extern bool bDebuggerPingIP;
extern int32_t DebuggerIPSocket;
// Set by the harness of tests that never run a debugger: a game that asks
// for one then starts without it instead of waiting.
extern bool g_DebugServerAllowed;
// The server listens on every interface instead of the loopback address
// only (the game's options ask for it with "debugServerAllInterfaces").
extern bool g_DebugServerAllInterfaces;

// The runtime error text waiting for the debugger's next paused update
// (owned; null for none).
extern char* pszDebuggerErrorMsg;

// Start-up (BeginToEnd): makes the server when the game enables the
// debugger and hands the interpreter the link's hooks; true when one is
// listening.
bool DbgServer_CreateDbgServer();
void Debug_InitRemoteInterface();
void ProcessDebugPacket(DbgSocket* socket, const uint8_t* packet, int length);
void Debug_StartStopTarget(bool pause);
void Debug_DeleteALLBreakPoints();
void DebuggerSetConnected(bool connected);
bool DebuggerIsConnected();
// Holds the game at a break: 1 when a step was ordered, 0 when resumed.
int DebuggerMessageLoop();
void TickDebugger();
// The start-up wait before the global initialisation code: ticks until a
// debugger has connected and sent its breakpoint list.
void Debug_WaitForBreakpoints();
void Debug_RestartedTarget();
// Holds the game at a runtime error while a debugger is connected; the
// text goes to the debugger with the next paused update.
void Debug_HoldAtError(const char* text);

// The UDP ping (options.ini "debugIP").
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void DebuggerPingIP();

// The end of a run: server, ping socket and link state go.
void DebugLink_Reset();

// The debugger host the ping announces the game to (options.ini "debugIP":
// host, optionally ":" and a port); an empty host turns the ping off.
void Debug_SetPingAddress(const char* host, int port);
