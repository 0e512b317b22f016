#include "sys/unicode_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "testsupport/win32_files.h"

namespace {

struct UnicodeCase {
    const char* name;
    std::string bytes;
    bool want;
};

// The system's own statistical test, reached through the binding: the clear cases only, since its rule is
// the system's.
TEST(IsTextUnicode, AsksTheSystemsOwnTest) {
    const std::u16string dropLines = u"1/100 祝福油\r\n1/50 金创药(小量)\r\n1/1000 屠龙\r\n";
    const UnicodeCase cases[] = {
        {"no bytes, passed as no buffer", "", false},
        {"UTF-16LE drop lines", utf16le(dropLines), true},
        {"UTF-16LE ASCII drop line", utf16le(u"1/100 abc\r\n"), true},
        {"GBK drop line, odd length", gbk("1/10 香蕉"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTextUnicode(c.bytes), c.want) << hexBytes(c.bytes.substr(0, 32));
    }
}

struct ProbeRun {
    DWORD exitCode = 0;
    std::string output;  // standard output and standard error together
};

// Runs a probe program of this build, which calls isTextUnicode once on "abc" and prints the answer.
ProbeRun runProbe(const char* program) {
    TempTree tree;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring log = wide(tree.path("out.txt"));
    const HANDLE out = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::wstring commandLine = L"\"" + wide(program) + L"\"";
    PROCESS_INFORMATION process{};
    ProbeRun run;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << program;
        CloseHandle(out);
        return run;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(out);
    run.output = tree.read("out.txt");
    return run;
}

TEST(IsTextUnicodeBinding, LoadsTheLibraryFromTheProgramsFolderFirst) {
    // The stand-in library beside the probe answers true for everything, where the system's test says false.
    const ProbeRun run = runProbe(VELMORA_BINDING_PROBE);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, "1\r\n");  // printf in text mode
}

TEST(IsTextUnicodeBinding, AFailedBindingIsFatalAndNamesLibraryAndEntryPoint) {
    const ProbeRun run = runProbe(VELMORA_MISSING_BINDING_PROBE);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(-1));
    EXPECT_NE(run.output.find("velmora_missing"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("IsTextUnicode"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('1'), std::string::npos) << "no answer may follow a failed binding";
}

}  // namespace
