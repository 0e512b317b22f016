#include "testsupport/temp_tree.h"

// Windows keeps its named pipes apart from the file system: no folder holds one.
bool TempTree::makeFifo(std::string_view) const {
    return false;
}
