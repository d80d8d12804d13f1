// The log console's command line: splitting a typed line, reading its
// arguments, running it, and the names offered for completion.
#pragma once

#include <string>
#include <vector>

struct RValue;

// Splits text in place into whitespace-separated tokens; a double quote
// switches a quoted state in which whitespace does not end a token (the
// quotes stay part of it). Each token is ended by a terminator written into
// the text.
std::vector<char*> SplitCommandLine(char* text);

// A token as a script value: undefined for none, a quoted token as the
// text inside its quotes, "global" as the global object, an asset name as
// its index, true and false as booleans, a number as that number, and
// anything else as the token's text.
void ParseArgument(const char* token, RValue* out);

// Runs the tokens as a command and answers what the console prints (with
// its line end): the result's text, the error a call raised, or the unknown
// command message.
std::string ExecuteCommand(const std::vector<char*>& tokens);

// Every name containing word (case-sensitive): built-in functions, built-in
// variables, object names and the game's string-table texts that hold no
// space, line break or "@", sorted with the names that start with word
// first, then shorter first, then by byte order. The texts belong to their
// tables.
void BuildCandidates(const char* word, std::vector<const char*>& out);
