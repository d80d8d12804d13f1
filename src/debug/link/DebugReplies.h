// The payloads the runtime sends the debugger: the game structure, the
// ping and update replies with the live state, and the on-demand views of
// instances, script objects, arrays, data structures, buffers, textures and
// flex-panel nodes, plus the write of one data-structure element.
#pragma once

#include <cstdint>

class DbgSocket;
class DebugReply;
class DebugRequest;

// 100000 plus the number of named variables at the last game-structure
// reply (0 before the first): variables below it go by number, newer ones
// with their names.
extern int32_t DebugVarNamesInst_Max;

void Debug_SendGameStructure(DbgSocket* socket);
void Debug_SendQXDebug(DbgSocket* socket);
// A data command or batch: its reply built and sent. A request whose
// parameters run past the packet's end gets no reply and closes the link.
void Debug_GetData(uint32_t command, DbgSocket* socket, const uint8_t* packet, int length);
void Debug_ReadCommand(uint32_t command, DebugReply& reply, DebugRequest& request);

// What the runner knows of the debug side file: its bytes as loaded, and
// entry k of its instance-name table (null when absent or out of range).
struct DebugSideFileHooks {
    const uint8_t* (*bytes)(uint32_t* length) = nullptr;
    const char* (*instanceName)(uint32_t k) = nullptr;
};
void Debug_ConnectSideFile(const DebugSideFileHooks& hooks);

// The pending error text (empty when none) as a string; the text is then
// dropped. And the surfaces block.
void Debug_WriteErrorMessage(DebugReply& reply);
void Debug_WriteOutput(DebugReply& reply);
void Debug_WriteSurfaceIds(DebugReply& reply, bool include);
