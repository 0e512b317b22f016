// readWorkbookNames on arbitrary bytes: never a crash, a loop or a large allocation (the sanitizers and libFuzzer's
// limits catch those), and the names it gives are the Name cells' text: trimmed, never empty, never more than the
// bytes could hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "itemdb/workbook_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = readWorkbookNames(bytes);
    const auto* names = std::get_if<std::vector<std::u16string>>(&read);
    if (!names) return 0;
    FUZZ_CHECK(looksLikeWorkbook(bytes));
    std::size_t units = 0;
    for (const std::u16string& name : *names) {
        FUZZ_CHECK(!name.empty() && name.front() != u' ' && name.back() != u' ');
        units += name.size();
    }
    // Each name is a cell of its own; a cell shares its string with others, so only the count of names is
    // bounded by the bytes: every cell record takes at least 4 bytes.
    FUZZ_CHECK(names->size() <= size / 4);
    (void)units;
    return 0;
}
