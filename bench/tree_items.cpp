// Gathers the items of a tree as the item box's completion does, and prints how many it found. For the
// benchmark, which times it: tree_items DIRECTORY
#include <cstdio>

#include "clean/tree_items.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tree_items DIRECTORY\n");
        return 2;
    }
    std::printf("%zu items\n", itemsOfTree(argv[1]).size());
    return 0;
}
