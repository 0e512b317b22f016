// Writes a server items table (StdItems.DB) that knows the names given, for the benchmark's checks.
// item_table FILE [NAME ...]
#include <fstream>
#include <iostream>

#include "testsupport/paradox_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: item_table FILE [NAME ...]\n";
        return 2;
    }
    ParadoxTableShape shape;
    for (int i = 2; i < argc; ++i)
        shape.names.emplace_back(argv[i]);
    std::ofstream out(argv[1], std::ios::binary);
    out << paradoxTable(shape);
    return out.good() ? 0 : 1;
}
