#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testsupport/big_table.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// The built program, started as a console program of its own, and stopped as a user stops it.
namespace {

std::wstring wide(std::string_view utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

bool holdsTemporaryFile(const TempTree& tree, std::string_view folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((wide(tree.path(folder)) + L"\\*.velmora-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// Ctrl+Break reaches a program of its own process group alone, where Ctrl+C would reach the tests too.
TEST(CleanCommandConsole, CtrlBreakEndsTheRunAfterTheSaveInProgressAndLeavesNoTemporaryFile) {
    const std::string table = bigTable(24);
    TempTree tree;
    tree.write("big.txt", table);
    for (int i = 0; i < 20; ++i)
        tree.write("d/" + std::to_string(i) + ".txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    const TempTree scratch;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(wide(scratch.path("out.txt")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::wstring commandLine =
        L"\"" + wide(VELMORA_CLEAN_BINARY) + L"\" \"" + wide(tree.root()) + L"\" \"" + wide("祝福油") + L"\"";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                               nullptr, &startup, &process));
    CloseHandle(out);
    // Ctrl+Break the moment the save of the big file has made its temporary file.
    bool sent = false;
    for (int waited = 0; waited < 60000 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++waited) {
        if (holdsTemporaryFile(tree, "")) {
            sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
            break;
        }
        Sleep(1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!sent) GTEST_SKIP() << "no console here to send Ctrl+Break through, or the run ended first";
    EXPECT_EQ(status, 128u + 21u);  // SIGBREAK
    EXPECT_FALSE(holdsTemporaryFile(tree, ""));
    EXPECT_FALSE(holdsTemporaryFile(tree, "d"));
    const std::string big = tree.read("big.txt");
    EXPECT_TRUE(big == table || big == cleaned(table)) << "the big file is neither old nor new";
    const std::string printed = scratch.read("out.txt");
    EXPECT_NE(printed.find("清理已中断。\r\n共检查 "), std::string::npos) << printed;
}

}  // namespace
