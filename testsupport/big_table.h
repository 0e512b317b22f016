#pragma once

#include <cstddef>
#include <string>

#include "testsupport/gbk.h"

// A drop table big enough that a save of it can be cut short, for the tests that stop a run mid-save.

// Every other line listed, about `megabytes` MB.
inline std::string bigTable(int megabytes) {
    std::string bytes;
    for (int i = 0; bytes.size() < (static_cast<std::size_t>(megabytes) << 20); ++i)
        bytes += gbk(i % 2 == 0 ? "1/100 祝福油\r\n" : "1/50 苹果" + std::to_string(i) + "\r\n");
    return bytes;
}

// The table without its listed lines.
inline std::string cleaned(const std::string& table) {
    const std::string listed = gbk("1/100 祝福油\r\n");
    std::string out;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find("\r\n", at) + 2;
        if (table.compare(at, end - at, listed) != 0) out += table.substr(at, end - at);
        at = end;
    }
    return out;
}
