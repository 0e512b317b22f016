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
    // The program inherits this process's environment: Chinese, as the text looked for below is.
    SetEnvironmentVariableW(L"LC_ALL", L"zh_CN.UTF-8");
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
    EXPECT_NE(printed.find("清理已中断。\r\n方式：删除匹配的行，并统一空格、换行和编码。\r\n共检查 "), std::string::npos) << printed;
}

// Runs velmora-clean.exe with `arguments` and LC_ALL set to `locale`, and gives what it wrote to stderr.
std::string errorOutput(const std::wstring& arguments, const wchar_t* locale) {
    const TempTree scratch;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE err = CreateFileW(wide(scratch.path("err.txt")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    if (err == INVALID_HANDLE_VALUE) return "cannot create err.txt";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
    std::wstring commandLine = L"\"" + wide(VELMORA_CLEAN_BINARY) + L"\" " + arguments;
    SetEnvironmentVariableW(L"LC_ALL", locale);
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(err);
    if (!started) return "cannot start velmora-clean";
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return scratch.read("err.txt");
}

// The language comes from the environment on Windows too, before the user's display language.
TEST(CleanCommandConsole, SpeaksTheLanguageOfTheLocale) {
    EXPECT_TRUE(errorOutput(L"only-one", L"zh_CN.UTF-8").starts_with("用法：")) << errorOutput(L"only-one", L"zh_CN");
    EXPECT_TRUE(errorOutput(L"only-one", L"C").starts_with("usage: ")) << errorOutput(L"only-one", L"C");
}

}  // namespace
