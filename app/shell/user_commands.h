// The user command table: script functions bound to command ids 40000 to
// 41023, with the texts shown for them. One table for the process, on the
// user-interface thread.
#pragma once

enum { USER_COMMAND_FIRST = 40000, USER_COMMAND_LAST = 41023, USER_COMMAND_SLOTS = 1024 };

// Defines (or, with an empty function name, removes) a command. `id` -1
// reuses the id of an entry with this function, else takes a new one
// (AllocUserCommandId). The function may carry a call suffix: everything from
// the first "(" is dropped. Null texts stay null. Returns the entry's
// position + 1, or 0 (null function, full table, no such id to remove, out
// of memory).
int DefineUserCommand(int id, const char* function, const char* tooltip, const char* status, const char* text,
                      const char* extra, const char* bitmap);
// Reserves the first free slot from 256 on with the id 40000 + slot and
// returns the slot number; 0 when none is free.
int AllocUserCommandId();
// Copies the function name of the entry with this id into buffer (at least
// 79 bytes); position + 1, or 0 (buffer untouched when no entry has the id,
// empty when the entry has no function).
int GetUserCommandFunction(int id, char* buffer);
// Position + 1 and the id of the entry whose function equals `function` cut
// at "(" (case-sensitive); 0 and id -1 when none; 0 with *id untouched
// before the table exists.
int FindUserCommand(const char* function, int* id);
// As FindUserCommand without the cut, also giving the entry's text (or null).
int FindUserCommandText(const char* function, int* id, const char** text);
// Copies the status text (with its "\n") into buffer (at least 255 bytes);
// 1, or 0 with an empty buffer.
int GetUserCommandStatus(int id, char* buffer);
// The tooltip of the entry at the 1-based position, or null (also before
// the table exists).
const char* GetUserCommandTooltip(int position);
// Copies the entry at the 0-based position (0 to 1023). Each out pointer may
// be null; text buffers need 256 bytes (the function 79). Outside the range:
// 0 with id -1 and empty texts.
int GetUserCommandEntry(int position, int* id, char* function, char* status, char* tooltip, char* text,
                        char* extra, char* bitmap);

// For tests: frees every text and forgets the table.
void ResetUserCommands();
