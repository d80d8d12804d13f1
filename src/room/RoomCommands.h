// The runner side of the room-change and game commands that script
// functions call. Room changes only set the pending room; the frame carries
// them out at its end.
#pragma once

// The transition argument is accepted and not used.
void Command_GotoRoom(int room, int transition = 0);
void Command_PreviousRoom(int transition = 0);
void Command_NextRoom(int transition = 0);
void Command_CurrentRoom(int transition = 0);
// Runs the game-end code list once per load of the game data.
void Command_EndGame();
void Command_RestartGame();

// Set while the game-end code list runs; the script function stops there.
extern bool g_InEndGame;
// Set by the debugger link while it restarts the game: the game-end list
// does not run then.
extern bool g_DebuggerRestarting;
