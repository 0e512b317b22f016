#pragma once

#include <string>

#include "sys/tree.h"

// Where Velmora keeps what outlives a run, the run records: $XDG_STATE_HOME/velmora, or
// ~/.local/state/velmora when that is unset or not absolute; %LOCALAPPDATA%\Velmora on Windows. Never inside
// a drop-file tree: the next run would walk it, and the game server would see it.

// The folder as the system names it, or "" when there is no home to put it in.
SystemName stateDirectory();

// The same as shown to the user: GBK, "?" for what GBK cannot hold.
std::string stateDirectoryText();

// Opens the state directory after proving it is the user's own: an undo run by root trusts what it finds
// there, so nobody else may have been able to put it there. Every folder from the user's home (or from
// XDG_STATE_HOME, see below) down to the state directory must be owned by the running user or root, writable
// by nobody else, and no link; with `create` the missing ones are made, private (0700). Above
// XDG_STATE_HOME the check starts at the first folder owned by the running user (for root: at "/"), and
// there a root-owned sticky folder such as /tmp is accepted, since nobody else may rename or remove what the
// user made in it. A folder that fails gives accessDenied (link for a link) and its path, as shown, in
// `refused`; a folder that is missing (or cannot be made) gives notFound or the system's error and leaves
// `refused` empty. Below the folder it returns, everything is reached through it, never by path again.
TreeDirectory openStateDirectory(bool create, TreeError& error, std::string& refused);

// Whether a folder or file below the state directory is the user's own: owned by the running user or root,
// and writable by nobody else (a record that anybody else could have written is never trusted).
bool isOwnEntry(const FileStamp& stamp);
