// readItemTable on arbitrary bytes: never a crash, a loop or a large allocation (the sanitizers and libFuzzer's
// limits catch those), and a table it accepts is consistent with itself and with the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "itemdb/paradox_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = readItemTable(bytes);
    const auto* table = std::get_if<ItemTable>(&read);
    if (!table) return 0;
    std::size_t recordBytes = 0;
    std::size_t nameSize = 0;
    for (const TableField& field : table->fields) {
        FUZZ_CHECK(field.size > 0 && !field.name.empty());
        std::string lower = field.name;
        for (char& c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (nameSize == 0 && lower == "name") nameSize = field.size;
        recordBytes += field.size;
    }
    FUZZ_CHECK(recordBytes == table->recordSize);
    FUZZ_CHECK(table->headerSize <= size);
    // Every record the header counts is in the bytes after the header.
    FUZZ_CHECK(std::uint64_t{table->recordCount} * table->recordSize <= size - table->headerSize);
    FUZZ_CHECK(table->names.size() <= table->recordCount);
    for (const std::string& name : table->names) {
        FUZZ_CHECK(!name.empty() && name.find('\0') == std::string::npos);
        FUZZ_CHECK(name.size() <= nameSize);
    }
    return 0;
}
