/*
 * Makes a FIFO on POSIX file systems, owner read and write only.
 */
#include "testsupport/temp_tree.h"

#include <sys/stat.h>

#include <string>

bool TempTree::makeFifo(std::string_view relative) const {
    return ::mkfifo(path(relative).c_str(), 0600) == 0;
}
