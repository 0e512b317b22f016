#pragma once

// kPathSeparator, for the files that still take it from here (see sys/tree.h).
#include "sys/tree.h"
