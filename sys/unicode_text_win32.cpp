#include <windows.h>

#include <cstdint>
#include <string>

#include "sys/unicode_text.h"

// The library and the entry point of the Unicode test. A test build names a stand-in library instead.
#ifndef VELMORA_UNICODE_LIBRARY
#define VELMORA_UNICODE_LIBRARY "advapi32"
#endif

namespace {

using IsTextUnicodeFunction = BOOL(WINAPI*)(const void* buffer, int size, int* flags);

constexpr char kLibrary[] = VELMORA_UNICODE_LIBRARY;
constexpr char kEntryPoint[] = "IsTextUnicode";

// The external function table's one entry: bound at the first call, kept until the program ends, and the
// library released at shutdown by the destructor.
struct ExternalFunction {
    HMODULE library = nullptr;
    IsTextUnicodeFunction address = nullptr;
    ~ExternalFunction() {
        if (library) FreeLibrary(library);
    }
};

ExternalFunction isTextUnicodeEntry;

std::wstring wide(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The program's own folder first, then the system's ordinary search.
HMODULE loadLibrary() {
    wchar_t program[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring beside(program, n);
        beside.erase(beside.find_last_of(L"\\/") + 1);
        if (HMODULE library = LoadLibraryW((beside + wide(kLibrary) + L".dll").c_str())) return library;
    }
    return LoadLibraryW(wide(kLibrary).c_str());
}

bool isGuiProgram() {
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// A window program shows a box; a console program, which may run where nobody can close one, writes the
// report to its standard error. Then the process ends with -1: there is no fallback.
[[noreturn]] void failBinding() {
    const std::wstring text = L"无法调用外部函数：" + wide(kLibrary) + L" 中的 " + wide(kEntryPoint) + L"。";
    if (isGuiProgram()) {
        MessageBoxW(nullptr, text.c_str(), L"Velmora", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } else {
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
        utf8 += "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
    ExitProcess(static_cast<UINT>(-1));
}

IsTextUnicodeFunction bind() {
    HMODULE library = loadLibrary();
    // Through void*: FARPROC has no parameters, and a direct cast draws a function-type warning.
    const auto address =
        library ? reinterpret_cast<IsTextUnicodeFunction>(reinterpret_cast<void*>(GetProcAddress(library, kEntryPoint)))
                : nullptr;
    if (!address) {
        if (library) FreeLibrary(library);
        failBinding();
    }
    isTextUnicodeEntry.library = library;
    isTextUnicodeEntry.address = address;
    return address;
}

}  // namespace

bool isTextUnicode(std::string_view bytes) {
    IsTextUnicodeFunction function = isTextUnicodeEntry.address ? isTextUnicodeEntry.address : bind();
    int flags = -1;  // every test the function offers
    return function(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()), &flags) != 0;
}
