// A stand-in for the system library of the Unicode test, for the binding tests: it says true for anything,
// so a probe that answers true has reached it and not the system's own function. No <windows.h>: it
// declares the system's own IsTextUnicode, which this one replaces (x86-64 has one calling convention).
extern "C" __declspec(dllexport) int IsTextUnicode(const void* buffer, int size, int* flags) {
    (void)buffer;
    (void)size;
    if (flags) *flags = 0;
    return 1;
}
