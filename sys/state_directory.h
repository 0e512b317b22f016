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
