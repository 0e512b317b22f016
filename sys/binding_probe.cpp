#include <cstdio>

#include "sys/unicode_text.h"

// Calls the bound Unicode test once, for the binding tests; built with a stand-in library name.
int main() {
    std::printf("%d\n", isTextUnicode("abc") ? 1 : 0);
    return 0;
}
