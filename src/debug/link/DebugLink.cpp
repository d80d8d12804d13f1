/*
 * Runs the game's end of the debugger link: it listens on a TCP port, carries out the commands
 * that arrive and holds the game while it is stopped. DbgServer_CreateDbgServer installs the hooks
 * and opens the server. TickDebugger then polls it, and PacketHook passes each packet to
 * ProcessDebugPacket, which answers or changes the shared run state. DebuggerMessageLoop polls the
 * same server during a stop, until a step or run order arrives. The pause flag, the step state and
 * the breakpoint table are shared with the interpreter, and DebugLink_Reset puts the link back to
 * its starting state.
 */
#include "debug/link/DebugLink.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "debug/DebugCollectors.h"
#include "debug/Profiler.h"
#include "debug/link/DebugBreakpoints.h"
#include "debug/link/DebugReplies.h"
#include "debug/link/DebugScripts.h"
#include "debug/link/DebugWire.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketPoll.h"
#include "platform/PlatformDevice.h"
#include "room/RoomCommands.h"
#include "vm/Breakpoints.h"
#include "vm/Interpreter.h"
#include "vm/VM.h"

int32_t DebuggerServerPort = 6502;
bool bDebuggerConnected = false;
// Set by the first breakpoint packet; Debug_WaitForBreakpoints holds the game's start for it.
bool Debug_GotBreakpoints = false;
// A request only: TickDebugger deletes the server once the debugger has disconnected.
bool bKillDebugServer = false;
bool g_DebugServerAllowed = true;
bool g_DebugServerAllInterfaces = false;
// Owned here and allocated with strdup; it is set only while Debug_HoldAtError holds the game.
char* pszDebuggerErrorMsg = nullptr;

namespace {

// Commands of the link.
enum : uint32_t {
    kCmdPause = 3,
    kCmdRun = 4,
    kCmdStep = 6,
    kCmdSetBreakpoints = 9,
    kCmdRestart = 14,
    kCmdSelectedInstance = 15,
    kCmdQuit = 20,
    kCmdDebugFile = 21,
};

void ClearStepRecord()
{
    SingleStepCurrentLine = -1;
    SingleStepCurrentScript = nullptr;
    SingleStepSelf = nullptr;
}

// Yields between polls of a wait: the wait is for another process.
void Breathe() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// A break condition as the interpreter asks for it: a condition that could
// not run leaves the error flag set, which stops at the breakpoint.
double BreakCondition(const uint8_t* condition, uint32_t length)
{
    RValue value;
    const bool ran = Debug_ExecuteBreakCondition(condition, length, &value);
    double number = 0;
    if (ran) {
        const uint32_t kind = value.Kind();
        // A condition that yields something other than a number, such as a string, counts as 0.
        if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64)
            number = REAL_RValue_Ex(&value);
    }
    RELEASE_RValue(&value);
    if (!ran) g_CodeErrorOccurred = true;
    return number;
}

} // namespace

void DbgTCPServer_Socket::Write(const void* data, unsigned int length)
{
    if (!m_socket) return;
    // A short write ends the link, since the reader could not find the next packet after a partial
    // one.
    if (m_socket->Write(data, length) != int(length)) {
        DebugConsoleOutput("Debugger stopped reading: link closed\n");
        Close();
    }
}

void DbgTCPServer_Socket::Close()
{
    if (!m_socket) return;
    // Packets still waiting in this read are not served: the server passes
    // only a logged-in client's packets on.
    m_socket->m_loginState = eLogin_Closed;
    m_socket->Shutdown();
    // Makes later Write and Close calls on this wrapper do nothing. The qxSocket itself is not
    // deleted here.
    m_socket = nullptr;
}

DbgTCPServer_Server::DbgTCPServer_Server(int port, bool nextPortsAllowed)
{
    m_server = new qxServer(false);
    // Must be set before Init opens the port.
    m_server->m_loopbackOnly = !g_DebugServerAllInterfaces;
    const int tries = nextPortsAllowed ? 5 : 1;
    // Stops at the first port that opens: starting from 6502, the ports 6502 to 6506 are tried.
    for (int i = 0; i < tries && m_port < 0; ++i) {
        DebugConsoleOutput("Trying debugger server port: %d\n", port + i);
        if (m_server->Init(eSocketType_tcp, port + i, 1, true) == 0) m_port = port + i;
    }
    if (m_port < 0) {
        // A constructor that throws gets no destructor call, so the server is deleted here.
        delete m_server;
        m_server = nullptr;
        throw std::runtime_error("Unable to create DbgTCPServer_Server");
    }
    DebugConsoleOutput("[DbgServer]%d\n", m_port);
}

DbgTCPServer_Server::~DbgTCPServer_Server()
{
    // A debugger still connected when the game ends: its connection is held
    // by the server's set alone (it has no socket table slot), so it goes
    // with the server.
    if (m_server && m_server->m_sets) {
        qxSocket* clients[8];
        int n = 0;
        for (int i = 0; i < m_server->m_sets->count() && n < 8; ++i) {
            qxSocket* socket = m_server->m_sets->GetqxSocket(i);
            // Clients are gathered first and deleted afterwards, so that DeleteSocket does not
            // disturb the walk over the set. The server's own socket is left out.
            if (socket && socket != m_server->m_socket && socket->m_debugger) clients[n++] = socket;
        }
        for (int i = 0; i < n; ++i) {
            m_server->DeleteSocket(clients[i]);
            clients[i]->Close();
            delete clients[i];
        }
    }
    delete m_server;
}

void DbgTCPServer_Server::Process()
{
    if (m_server) m_server->Process();
}

DbgServer* DbgServer::CreateDbgServer() { return new DbgTCPServer_Server(DebuggerServerPort, true); }

namespace {

// Requests being answered. Whatever game code answering one runs must not
// read the link again: a request read then would be answered inside this
// one, and a link closed then would free the socket this one writes to.
int g_AnsweringRequests = 0;

void PacketHook(qxSocket* client, unsigned char* bytes, int length)
{
    // The destructor lowers the count on every way out, also when an exception leaves the request.
    struct Answering {
        Answering() { ++g_AnsweringRequests; }
        ~Answering() { --g_AnsweringRequests; }
    } answering;
    DbgTCPServer_Socket socket(client);
    ProcessDebugPacket(&socket, bytes, length);
}

void ConnectedHook(bool connected) { DebuggerSetConnected(connected); }

// Without a debugger no one could resume the game, so its breakpoints are removed and a pause is
// lifted.
void DisconnectedHook()
{
    Debug_DeleteALLBreakPoints();
    Debug_StartStopTarget(false);
}

} // namespace

bool DbgServer_CreateDbgServer()
{
    if (pServer) return true;
    if (!g_DebugServerAllowed) {
        DebugConsoleOutput("[DbgServer]Not allowed in this run\n");
        return false;
    }
    // Only a port from 1 to 65535 in a header newer than version 13 replaces the default.
    if (g_Header.version > 13 && g_Header.debuggerPort > 0 && g_Header.debuggerPort < 65536)
        DebuggerServerPort = g_Header.debuggerPort;
    if (g_DebugServerAllInterfaces) DebugConsoleOutput("Debug server listens on every interface\n");
    // The hooks are in place before the server opens, so the first client already finds them.
    qxServer::s_debugger.packet = PacketHook;
    qxServer::s_debugger.connected = ConnectedHook;
    qxServer::s_debugger.disconnected = DisconnectedHook;
    DebuggerHooks hooks;
    hooks.tickDebugger = TickDebugger;
    hooks.messageLoop = DebuggerMessageLoop;
    hooks.executeBreakCondition = BreakCondition;
    VM_SetDebuggerHooks(hooks);
    try {
        pServer = DbgServer::CreateDbgServer();
    } catch (const std::exception&) {
        DebugConsoleOutput("[DbgServer]Failed\n");
        pServer = nullptr;
        return false;
    }
    DebuggerCreateIPSocket();
    return true;
}

void Debug_InitRemoteInterface() {}

// The game and the profiler pause together, and the record of the last step is dropped because it
// no longer applies.
void Debug_StartStopTarget(bool pause)
{
    g_GamePaused = pause;
    Profiler.Pause(pause);
    ClearStepRecord();
}

void Debug_DeleteALLBreakPoints()
{
    // The break words leave the code before the table forgets them.
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
}

void DebuggerSetConnected(bool connected)
{
    bDebuggerConnected = connected;
    if (connected) {
        DebuggerDestroyIPSocket();
        ReleaseConsoleOutput("Debugger connected\n");
    } else {
        ReleaseConsoleOutput("Debugger disconnected\n");
        g_RoomSpeedSync = true;
        Profiler.Enable(false);
        // A step or stop ordered by a debugger that has gone would hold the
        // game with no one to resume it.
        DebugStepType = -1;
        DoSingleStep = false;
    }
}

bool DebuggerIsConnected() { return bDebuggerConnected; }

void ProcessDebugPacket(DbgSocket* socket, const uint8_t* packet, int length)
{
    // The command word lies at offset 12, so a packet needs at least 16 bytes. It is copied out
    // with memcpy because the packet may not be aligned.
    if (!packet || length < 16) return;
    uint32_t command;
    std::memcpy(&command, packet + 12, 4);
    switch (command) {
    case 2: Debug_SendGameStructure(socket); return;
    case kCmdPause:
    case kCmdRun:
        Profiler.Pause(command == kCmdPause);
        g_GamePaused = command == kCmdPause;
        // A script running now (the tick came from inside it) stops before
        // its next instruction.
        DoSingleStep = command == kCmdPause && pCurrentExec != nullptr;
        ClearStepRecord();
        return;
    case kCmdStep: {
        // The step kind follows the header and takes four more bytes.
        if (length < 20) return;
        int32_t kind;
        std::memcpy(&kind, packet + 16, 4);
        if (kind < 0 || kind > 2) {
            DebugConsoleOutput("ProcessDebugPacket: unknown step kind %d\n", kind);
            return;
        }
        VM::RecordSingleStep(kind);
        g_GamePaused = false;
        return;
    }
    case kCmdSetBreakpoints: Debug_SetBreakpoints(packet, length); return;
    case kCmdRestart:
        // Both flags stay set until Debug_RestartedTarget clears them and puts the breakpoints
        // back.
        g_DebuggerRestarting = true;
        DebuggerRestartingGame = true;
        VM::ClearBreakpointsFromMemory();
        Command_RestartGame();
        // A paused game is set running so that the restart can take place.
        if (g_GamePaused) Debug_StartStopTarget(false);
        return;
    case kCmdSelectedInstance: {
        DebugReply reply;
        reply.BeginReply(kCmdSelectedInstance);
        reply.WriteU32(0xFFFFFFFF);
        reply.Finish();
        socket->Write(reply.Data(), unsigned(reply.Size()));
        return;
    }
    case kCmdQuit:
        // The server is not deleted here, because this call runs inside its Process.
        bKillDebugServer = true;
        DebugConsoleOutput("Got Debugger quit command\n");
        return;
    case kCmdDebugFile: Debug_SendQXDebug(socket); return;
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
        Debug_GetData(command, socket, packet, length);
        return;
    default:
        DebugConsoleOutput("ProcessDebugPacket called with unknown command %d\n", int(command));
        return;
    }
}

void TickDebugger()
{
    if (!pServer || g_AnsweringRequests > 0) return;
    DbgLastTickTime = Timing_Time();
    // Requests are served with the break words out of the code; the table, with any changes just
    // made, is written back afterwards.
    VM::ClearBreakpointsFromMemory();
    pServer->Process();
    VM::WriteBreakpointsToMemory();
    if (g_WaitForDebugger && !g_GamePaused) g_WaitForDebugger = false;
    if (bDebuggerPingIP) DebuggerPingIP();
    if (!g_GamePaused) Debug_AddFrameSample(g_FpsReal);
    // Deletion waits for the disconnect and happens after Process has returned, when the server is
    // no longer in use.
    if (!bDebuggerConnected && bKillDebugServer) {
        DebugConsoleOutput("Killing debug server\n");
        bKillDebugServer = false;
        delete pServer;
        pServer = nullptr;
    }
}

// Holds the game at a stop. Returns 1 when a step was ordered and 0 when the game should simply
// run on.
int DebuggerMessageLoop()
{
    // A stop inside a request goes on: the request's reply is still owed.
    if (g_AnsweringRequests > 0) return 0;
    DoSingleStep = false;
    g_GamePaused = true;
    for (;;) {
        DbgLastTickTime = Timing_Time();
        // With no server nobody could end the stop, so the game is released.
        if (!pServer) break;
        pServer->Process();
        // Tested before the pause flag, because a step order clears that flag too and would
        // otherwise look like a plain run.
        if (DebugStepType >= 0) return 1;
        if (!g_GamePaused) return 0;
        Breathe();
    }
    g_GamePaused = false;
    return 0;
}

void Debug_WaitForBreakpoints()
{
    if (!g_WaitForDebugger || !pServer) return;
    DebugConsoleOutput("Waiting for debugger to connect...\n");
    // Two things must happen, the end of the wait flag and the arrival of a breakpoint packet. The
    // server is tested on each round because TickDebugger may delete it after a quit command.
    while (pServer && (g_WaitForDebugger || !Debug_GotBreakpoints)) {
        TickDebugger();
        Breathe();
    }
    g_WaitForDebugger = false;
}

void Debug_RestartedTarget()
{
    // Does nothing unless the debugger itself ordered the restart.
    if (pServer && DebuggerRestartingGame) {
        g_DebuggerRestarting = false;
        DebuggerRestartingGame = false;
        VM::WriteBreakpointsToMemory();
    }
}

void Debug_HoldAtError(const char* text)
{
    if (!pServer || !bDebuggerConnected) return;
    free(pszDebuggerErrorMsg);
    // A copy is kept, so the caller's text need not outlive the call; null becomes an empty text.
    pszDebuggerErrorMsg = strdup(text ? text : "");
    // A step order left from before would end the message loop after its first round.
    DebugStepType = -1;
    DebuggerMessageLoop();
    free(pszDebuggerErrorMsg);
    pszDebuggerErrorMsg = nullptr;
}

void DebugLink_Reset()
{
    DebuggerDestroyIPSocket();
    // A debugger that was still connected leaves no order behind it.
    if (bDebuggerConnected) {
        DebugStepType = -1;
        DoSingleStep = false;
        ClearStepRecord();
    }
    delete pServer;
    pServer = nullptr;
    // Empty hooks keep the network server from calling into a link that has been shut down.
    qxServer::s_debugger = {};
    bDebuggerConnected = false;
    Debug_GotBreakpoints = false;
    bKillDebugServer = false;
    DbgLastTickTime = 0;
    free(pszDebuggerErrorMsg);
    pszDebuggerErrorMsg = nullptr;
    // A port taken from one game's header must not carry over to the next.
    DebuggerServerPort = 6502;
    DebugCollectors_Reset();
}
