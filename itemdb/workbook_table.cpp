/*
 * Takes the item names from a BIFF8 workbook kept in a compound file. CompoundFile reads the
 * header and the FAT, and workbookStream uses them to find the directory entry named Workbook and
 * gather its bytes, from the mini stream when the stream is small. namesOfWorkbook then walks the
 * stream's records: from the globals it keeps the worksheets' BOF offsets and the shared strings,
 * which Pieces reads across CONTINUE records. It then gathers each worksheet's text cells for
 * sheetNames, and the first sheet with a Name header gives the result. Each check throws Damaged,
 * which readWorkbookNames turns into badWorkbook; having no Name header at all gives noNameField.
 */
#include "itemdb/workbook_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace {

// The eight bytes that every compound file begins with; looksLikeWorkbook tests only these.
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The FAT value that ends a chain. wholeChain stops only at this value.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// The header, a directory entry and a mini sector are fixed sizes in bytes.
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirectoryEntry = 128;
constexpr std::size_t kMiniSector = 64;

// The BIFF8 records read; every other one is skipped by its length.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;

// Thrown by every bounds and consistency check below and caught only in readWorkbookNames.
struct Damaged {};

std::uint32_t u16At(std::string_view bytes, std::size_t at) {
    // The size is compared by subtraction so that an `at` near the largest size_t cannot wrap
    // around and pass the check.
    if (at > bytes.size() || bytes.size() - at < 2) throw Damaged{};
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    // Each 16-bit half is checked on its own, so a value cut short throws.
    return u16At(bytes, at) | u16At(bytes, at + 2) << 16;
}

// The compound file: its sectors and the FAT that chains them.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {
        if (bytes.size() < kHeaderSize || !bytes.starts_with(kSignature)) throw Damaged{};
        // The sector shift at 0x1E: 9 gives 512-byte sectors and 12 gives 4096-byte sectors; any
        // other value is damage.
        const std::uint32_t shift = u16At(bytes, 0x1E);
        if (shift != 9 && shift != 12) throw Damaged{};
        sectorSize_ = std::size_t{1} << shift;
        // A 4096-byte sector file keeps its first sector whole for the header.
        sectorCount_ = (bytes.size() - std::min(bytes.size(), sectorSize_)) / sectorSize_;
        const std::uint32_t fatSectors = u32At(bytes, 0x2C);
        // No more FAT sectors than the file has sectors, which also bounds the reserve below.
        if (fatSectors > sectorCount_) throw Damaged{};
        std::vector<std::uint32_t> fatAt;
        // The header itself lists up to 109 FAT sector numbers, starting at 0x4C.
        for (std::size_t i = 0; i < 109 && fatAt.size() < fatSectors; ++i)
            fatAt.push_back(u32At(bytes, 0x4C + 4 * i));
        // The rest of the FAT's sectors are listed in a chain of DIFAT sectors, each ending in the next one's number.
        std::uint32_t difat = u32At(bytes, 0x44);
        for (std::size_t hops = 0; fatAt.size() < fatSectors; ++hops) {
            // A DIFAT chain that loops or runs on longer than the file has sectors throws instead
            // of looping forever.
            if (hops > sectorCount_) throw Damaged{};
            const std::string_view sector = sectorAt(difat);
            // The last four bytes of a DIFAT sector hold the next DIFAT sector's number, so a
            // 512-byte sector lists 127 FAT sectors.
            const std::size_t perSector = sectorSize_ / 4 - 1;
            for (std::size_t i = 0; i < perSector && fatAt.size() < fatSectors; ++i)
                fatAt.push_back(u32At(sector, 4 * i));
            difat = u32At(sector, 4 * perSector);
        }
        // At most sectorCount × sectorSize / 4 entries, which is no more than a quarter of the
        // file's size.
        fat_.reserve(fatAt.size() * (sectorSize_ / 4));
        for (const std::uint32_t at : fatAt) {
            const std::string_view sector = sectorAt(at);
            for (std::size_t i = 0; i < sectorSize_ / 4; ++i)
                fat_.push_back(u32At(sector, 4 * i));
        }
    }

    std::size_t sectorSize() const { return sectorSize_; }

    // The first `size` bytes of the chain starting at `first`: a chain that meets a sector twice is damage.
    std::string chain(std::uint32_t first, std::uint64_t size) const {
        // A claimed size larger than the whole file can never be filled, and this check also
        // bounds the reserve below.
        if (size > bytes_.size()) throw Damaged{};
        std::string out;
        out.reserve(static_cast<std::size_t>(size));
        // One mark per sector, so a chain can visit each sector at most once. A cycle throws, and
        // the loop's steps are bounded by the sector count.
        std::vector<bool> met(sectorCount_);
        std::uint32_t sector = first;
        while (out.size() < size) {
            // The end mark and the other special values are all above any valid sector number, so
            // a chain that ends before `size` bytes throws here.
            if (sector >= fat_.size() || sector >= sectorCount_ || met[sector]) throw Damaged{};
            met[sector] = true;
            const std::string_view data = sectorAt(sector);
            // The last sector gives only what is still missing. For example, with size 1000 and
            // 512-byte sectors, the chain takes 512 bytes and then 488.
            out.append(data.substr(0, std::min<std::size_t>(data.size(), static_cast<std::size_t>(size) - out.size())));
            sector = fat_[sector];
        }
        return out;
    }

    // A whole chain, up to its end mark.
    std::string wholeChain(std::uint32_t first) const {
        std::string out;
        std::vector<bool> met(sectorCount_);
        std::uint32_t sector = first;
        // Anything but the end mark must be a sector that has not been met yet, so a free or
        // out-of-range value throws.
        while (sector != kEndOfChain) {
            if (sector >= fat_.size() || sector >= sectorCount_ || met[sector]) throw Damaged{};
            met[sector] = true;
            out.append(sectorAt(sector));
            sector = fat_[sector];
        }
        return out;
    }

private:
    std::string_view sectorAt(std::uint32_t n) const {
        if (n >= sectorCount_) throw Damaged{};
        // Sector n starts one sector past the file's start, after the header's sector.
        return bytes_.substr(sectorSize_ + std::size_t{n} * sectorSize_, sectorSize_);
    }

    std::string_view bytes_;
    std::size_t sectorSize_ = 512;
    std::size_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
};

// Folds ASCII letters only; every other UTF-16 unit must match exactly.
bool sameAsciiIgnoringCase(std::u16string_view a, std::u16string_view b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The "Workbook" stream of the compound file.
std::string workbookStream(std::string_view bytes) {
    const CompoundFile file(bytes);
    // The directory's first sector is at 0x30, and its chain is read whole, to its end mark.
    const std::string directory = file.wholeChain(u32At(bytes, 0x30));
    std::optional<std::pair<std::uint32_t, std::uint64_t>> workbook;
    // The loop stops at the first entry that matches; later entries with the same name are never
    // looked at.
    for (std::size_t at = 0; at + kDirectoryEntry <= directory.size() && !workbook; at += kDirectoryEntry) {
        const std::string_view entry = std::string_view(directory).substr(at, kDirectoryEntry);
        // The name's byte length at 64 counts its closing NUL, and type 2 at 66 marks a stream. A
        // length over 64 would run past the name field.
        const std::size_t nameBytes = u16At(entry, 64);
        if (entry[66] != 2 || nameBytes < 2 || nameBytes > 64) continue;
        std::u16string name;
        // `i + 2 < nameBytes` leaves out the closing NUL: "Workbook" is stored as 18 bytes and
        // gives 8 characters.
        for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
            name += static_cast<char16_t>(u16At(entry, i));
        if (sameAsciiIgnoringCase(name, u"Workbook"))
            workbook.emplace(u32At(entry, 116), u32At(entry, 120) | std::uint64_t{u32At(entry, 124)} << 32);
    }
    if (!workbook) throw Damaged{};
    const auto [start, size] = *workbook;
    if (size > bytes.size()) throw Damaged{};
    // Streams at or above the cutoff at 0x38 are chained by the FAT itself.
    if (size >= u32At(bytes, 0x38)) return file.chain(start, size);
    // A small stream lies in the mini stream (the root entry's chain), in 64-byte sectors chained by the mini FAT.
    if (directory.size() < kDirectoryEntry) throw Damaged{};
    const std::string miniStream = file.wholeChain(u32At(directory, 116));
    // The mini FAT is an ordinary chain, starting at 0x3C.
    const std::string miniFat = file.wholeChain(u32At(bytes, 0x3C));
    std::string out;
    // One mark per 64-byte mini sector. An end mark or any number past the mini stream fails the
    // first test in the loop.
    std::vector<bool> met(miniStream.size() / kMiniSector);
    std::uint32_t sector = start;
    while (out.size() < size) {
        if (sector >= met.size() || met[sector]) throw Damaged{};
        met[sector] = true;
        const std::string_view data =
            std::string_view(miniStream).substr(std::size_t{sector} * kMiniSector, kMiniSector);
        out.append(data.substr(0, std::min<std::size_t>(data.size(), static_cast<std::size_t>(size) - out.size())));
        // A mini FAT too short for this sector makes u32At throw.
        sector = u32At(miniFat, std::size_t{sector} * 4);
    }
    return out;
}

// One BIFF record: its type and a view of its data inside the stream string, which must outlive
// it.
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
};

// The record at `at` of the stream, `at` moved past it.
Record recordAt(std::string_view stream, std::size_t& at) {
    // Once u16At has read the length at `at + 2`, the stream holds at least `at + 4` bytes, so the
    // subtraction below cannot wrap around.
    const std::uint16_t type = static_cast<std::uint16_t>(u16At(stream, at));
    const std::size_t length = u16At(stream, at + 2);
    if (stream.size() - at - 4 < length) throw Damaged{};
    const Record record{type, stream.substr(at + 4, length)};
    at += 4 + length;
    return record;
}

// Reads across the pieces of a record and its CONTINUE records; a string's characters that go on in the next
// piece start there with a new flags byte that says whether they are one byte or two.
class Pieces {
public:
    // The pieces are views into the workbook stream, read in order as one run of bytes.
    explicit Pieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

    // Moves past every piece that is used up, empty pieces included, so `byte` always reads from a
    // piece that still has bytes.
    bool atEnd() {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size())
            ++piece_, at_ = 0;
        return piece_ == pieces_.size();
    }

    std::uint8_t byte() {
        if (atEnd()) throw Damaged{};
        return static_cast<std::uint8_t>(pieces_[piece_][at_++]);
    }

    std::uint32_t u16() { return byte() | static_cast<std::uint32_t>(byte()) << 8; }
    std::uint32_t u32() { return u16() | u16() << 16; }

    void skip(std::size_t n) {
        for (; n > 0; --n)
            byte();
    }

    // An XLUnicodeRichExtendedString: its characters, then its runs and extension skipped.
    std::u16string string() {
        // The string's header: its character count, then flags whose bit 0 means two bytes per
        // character, bit 3 means a count of 4-byte formatting runs follows, and bit 2 means an
        // extension size follows.
        std::size_t count = u16();
        const std::uint8_t flags = byte();
        bool wide = (flags & 0x01) != 0;
        const std::size_t runs = (flags & 0x08) != 0 ? u16() : 0;
        const std::size_t extension = (flags & 0x04) != 0 ? u32() : 0;
        std::u16string text;
        while (count > 0) {
            // The pieces ran out while characters were still owed.
            if (piece_ >= pieces_.size()) throw Damaged{};
            // Characters cut at a piece's end go on after one fresh flags byte, whose bit 0
            // decides the width of the rest.
            if (at_ == pieces_[piece_].size()) {
                ++piece_;
                at_ = 0;
                wide = (byte() & 0x01) != 0;
                continue;
            }
            text += wide ? static_cast<char16_t>(u16()) : static_cast<char16_t>(byte());
            --count;
        }
        // The runs and the extension are skipped byte by byte, so they may also cross into the
        // next piece.
        skip(4 * runs);
        skip(extension);
        return text;
    }

private:
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
};

// A cell holding text: its row, column and the text, which stays in the shared strings or the sheet's labels (so
// that many cells naming one long string cost no copies).
struct TextCell {
    // Row and column as the cell record gives them, both 16-bit.
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::u16string_view text;
};

// Trims spaces, tabs and the ideographic space U+3000 at both ends.
std::u16string_view trimmed(std::u16string_view text) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\x3000'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The names of one sheet's text cells, or none when it has no Name header.
std::optional<std::vector<std::u16string>> sheetNames(std::vector<TextCell> cells) {
    // Rows, then columns, in ascending order. The sort is stable, so two cells at one place keep
    // their record order.
    std::stable_sort(cells.begin(), cells.end(), [](const TextCell& a, const TextCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::optional<std::uint32_t> headerRow;
    std::uint32_t nameColumn = 0;
    // The first cell in that order whose trimmed text is Name sets both the header row and the
    // name column.
    for (const TextCell& cell : cells) {
        if (sameAsciiIgnoringCase(trimmed(cell.text), u"Name")) {
            headerRow = cell.row;
            nameColumn = cell.column;
            break;
        }
    }
    if (!headerRow) return std::nullopt;
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t end = i;
        while (end < cells.size() && cells[end].row == cells[i].row)
            ++end;
        // Only rows below the header count. A row whose column 0 starts with "//" is left out
        // whole, even its Name cell.
        const bool below = cells[i].row > *headerRow;
        const bool comment = cells[i].column == 0 && trimmed(cells[i].text).starts_with(u"//");
        for (std::size_t j = i; below && !comment && j < end; ++j) {
            const std::u16string_view name = trimmed(cells[j].text);
            // Cells outside the name column, and names that are blank after trimming, are skipped.
            if (cells[j].column == nameColumn && !name.empty()) names.emplace_back(name);
        }
        i = end;
    }
    return names;
}

std::vector<std::u16string> namesOfWorkbook(std::string_view bytes) {
    const std::string stream = workbookStream(bytes);
    std::size_t at = 0;
    const Record bof = recordAt(stream, at);
    // BIFF8 (version 0600), the workbook globals (type 0005).
    if (bof.type != kBof || u16At(bof.data, 0) != 0x0600 || u16At(bof.data, 2) != 0x0005) throw Damaged{};
    std::vector<std::size_t> sheets;
    std::vector<std::u16string> strings;
    for (;;) {
        const Record record = recordAt(stream, at);
        if (record.type == kEof) break;
        // A worksheet's (type 0) BOF is where its BOUNDSHEET says; chart and macro sheets hold no table.
        if (record.type == kBoundSheet && record.data.size() >= 6 && record.data[5] == 0)
            sheets.push_back(u32At(record.data, 0));
        if (record.type == kSst) {
            std::vector<std::string_view> pieces{record.data};
            // Gathers the CONTINUE records right after the SST as further pieces, and moves `at`
            // past each of them, so the main loop does not read them again.
            for (std::size_t next = at; next + 4 <= stream.size() && u16At(stream, next) == kContinue;) {
                pieces.push_back(recordAt(stream, next).data);
                at = next;
            }
            Pieces sst(std::move(pieces));
            // The total count of string uses is skipped; the count of unique strings follows it.
            sst.skip(4);
            const std::uint32_t unique = sst.u32();
            // The count is the file's word: the strings are read while the bytes last, never reserved ahead.
            for (std::uint32_t i = 0; i < unique && !sst.atEnd(); ++i)
                strings.push_back(sst.string());
        }
    }
    for (const std::size_t sheet : sheets) {
        std::size_t cellAt = sheet;
        // An offset past the stream is damage, whereas a BOF that is not a worksheet's (type
        // 0x0010) only skips that sheet.
        if (cellAt >= stream.size()) throw Damaged{};
        const Record sheetBof = recordAt(stream, cellAt);
        if (sheetBof.type != kBof || u16At(sheetBof.data, 2) != 0x0010) continue;
        std::vector<TextCell> cells;
        // A deque keeps every label in place as more are pushed, so the views stored in the cells
        // stay valid; the shared strings are complete before any sheet is read.
        std::deque<std::u16string> labels;
        for (;;) {
            const Record record = recordAt(stream, cellAt);
            if (record.type == kEof) break;
            if (record.type == kLabelSst) {
                // A LABELSST holds its row at 0, its column at 2, and its shared-string index at
                // 6.
                const std::uint32_t index = u32At(record.data, 6);
                // An index past the strings read is damage, which also covers an SST cut short.
                if (index >= strings.size()) throw Damaged{};
                cells.push_back({u16At(record.data, 0), u16At(record.data, 2), strings[index]});
            } else if (record.type == kLabel || record.type == kRString) {
                // Row, column and format take the first 6 bytes. A shorter record leaves an empty
                // piece, so the next read throws.
                Pieces label({record.data.substr(std::min<std::size_t>(6, record.data.size()))});
                std::size_t count = label.u16();
                const bool wide = (label.byte() & 0x01) != 0;
                std::u16string text;
                // A label is a single piece, so its characters cannot cross into another record.
                // An RSTRING's runs after the text are never read.
                for (; count > 0; --count)
                    text += wide ? static_cast<char16_t>(label.u16()) : static_cast<char16_t>(label.byte());
                labels.push_back(std::move(text));
                cells.push_back({u16At(record.data, 0), u16At(record.data, 2), labels.back()});
            }
        }
        // The first worksheet with a Name header decides the result; the sheets after it are never
        // read.
        if (auto names = sheetNames(std::move(cells))) return std::move(*names);
    }
    // A TableDamage value rather than Damaged, so readWorkbookNames passes it on as noNameField.
    throw TableDamage::noNameField;
}

}  // namespace

bool looksLikeWorkbook(std::string_view bytes) {
    // Only the signature is checked; the rest of the file is judged only by readWorkbookNames.
    return bytes.starts_with(kSignature);
}

std::variant<std::vector<std::u16string>, TableDamage> readWorkbookNames(std::string_view bytes) {
    try {
        // Each failure below throws, and the throw ends the whole read, so a damaged workbook
        // gives no partial list of names.
        return namesOfWorkbook(bytes);
    } catch (const Damaged&) {
        return TableDamage::badWorkbook;
    } catch (const TableDamage& damage) {
        return damage;
    }
}
