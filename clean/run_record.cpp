#include "clean/run_record.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <tuple>

#include "clean/edit_request.h"
#include "clean/messages.h"
#include "droptext/drop_edit.h"
#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "sys/codepage.h"
#include "sys/sha256.h"
#include "sys/state_directory.h"
#include "sys/tree.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kFormat = "velmora-run-record\t1";
constexpr char kRuns[] = "runs";
constexpr char kFiles[] = "files";
constexpr char kManifest[] = "manifest.txt";
constexpr char kRemovedLines[] = "removed-lines.txt";
// Between a line as it stood and as an edit left it, in removed-lines.txt: " → " in UTF-8, and in GBK (A1 FA).
constexpr std::string_view kEditArrow = " \xE2\x86\x92 ";
constexpr std::string_view kEditArrowGbk = " \xA1\xFA ";

// Free text in a manifest line: UTF-8, with the bytes that would break the line format escaped.
std::string escapedText(std::string_view gbk) {
    std::string out;
    for (const char c : gbkToUtf8(gbk)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescapedText(std::string_view text) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            utf8 += text[i];
            continue;
        }
        const char next = text[++i];
        utf8 += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return utf8ToGbk(utf8, '\xFF');
}

std::vector<std::string> splitFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(separator, start)) != std::string_view::npos; start = at + 1)
        fields.emplace_back(line.substr(start, at - start));
    fields.emplace_back(line.substr(start));
    return fields;
}

std::optional<RunManifest> parseManifest(std::string_view text, std::string name);

// The folder of every record, below the state directory once that is proven the user's own, and itself the
// user's own. A refusal's message goes to `refused` (error accessDenied or link).
TreeDirectory openRuns(bool create, TreeError& error, std::string& refused) {
    std::string folder;
    TreeDirectory base = openStateDirectory(create, error, folder);
    if (!folder.empty()) refused = untrustedRecordMessage(folder);
    if (!base.isOpen()) return {};
    TreeDirectory runs = create ? makeSubdirectory(base, systemNameOf(kRuns), error)
                                : openSubdirectory(base, systemNameOf(kRuns), error);
    if (error == TreeError::link || (runs.isOpen() && !isOwnEntry(directoryStamp(runs)))) {
        refused = untrustedRecordMessage(runsFolderText());
        error = TreeError::accessDenied;
        return {};
    }
    return runs;
}

// The record `name` below `runs`, refused (with `refused` set) when it or its manifest is not the user's own.
std::optional<RunManifest> readManifestIn(const TreeDirectory& runs, std::string_view name, std::string* refused) {
    if (!isRunName(name)) return std::nullopt;
    TreeError error = TreeError::none;
    const std::string shown = runsFolderText() + kPathSeparator + std::string(name);
    const TreeDirectory run = openSubdirectory(runs, systemNameOf(name), error);
    if (!run.isOpen() && error != TreeError::link) return std::nullopt;
    TreeFile file;
    std::string text;
    if (run.isOpen() && isOwnEntry(directoryStamp(run))) {
        const bool read = readTreeFile(run, systemNameOf(kManifest), file, text, error);
        if (!read && error != TreeError::link) return std::nullopt;
        if (read && isOwnEntry(file.stamp())) return parseManifest(text, std::string(name));
        if (refused) *refused = untrustedRecordMessage(shown + kPathSeparator + kManifest);
        return std::nullopt;
    }
    if (refused) *refused = untrustedRecordMessage(shown);
    return std::nullopt;
}

// The names of the records below `runs`, newest first: UTC names sort by time.
std::vector<std::string> runNames(const TreeDirectory& runs) {
    std::vector<std::string> names;
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    if (!runs.isOpen() || !listDirectory(runs, entries, error)) return names;
    for (const TreeEntry& entry : entries)
        if (entry.kind == EntryKind::directory && isRunName(entry.name)) names.push_back(entry.name);
    std::sort(names.rbegin(), names.rend());
    return names;
}

// "20261212-171530.123Z-a3f9c2" for now in UTC (the milliseconds, so that names sort by time whatever the
// zone or daylight saving, and six random hex digits), and "2026-12-12 17:15:30" in local time for showing.
std::pair<std::string, std::string> runNameAndTime() {
    const auto clock = std::chrono::system_clock::now();
    const std::time_t now = std::chrono::system_clock::to_time_t(clock);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
    std::tm utc{};
    std::tm local{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
    localtime_s(&local, &now);
#else
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
#endif
    char name[32];
    char shown[32];
    std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &utc);
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
    char id[16];
    std::snprintf(id, sizeof id, ".%03dZ-%06x", static_cast<int>(milliseconds),
                  static_cast<unsigned>(std::random_device{}() & 0xFFFFFF));
    return {std::string(name) + id, shown};
}

// The head's line that names an edit, without its end: "edit\trename\t祝福油\t超级祝福油", "edit\trate\tx10",
// "edit\tadd\t1/100 祝福油\t*骷髅*".
std::string editLine(const DropEdit& edit, const std::vector<std::string>& items) {
    switch (edit.kind) {
        case EditKind::rename:
            return "edit\trename\t" + escapedText(items.empty() ? std::string() : items[0]) + "\t" +
                   escapedText(edit.newItem);
        case EditKind::rate:
            return "edit\trate\t" + rateChangeText(edit.rate);
        case EditKind::add:
            break;
    }
    std::string line = "edit\tadd\t" + escapedText(edit.addedLine);
    for (const std::string& monster : edit.monsters)
        line += "\t" + escapedText(monster);
    return line;
}

// The edit an "edit" line names (its fields after the key), or none when it cannot be read back whole.
std::optional<DropEdit> editOfLine(const std::vector<std::string>& f) {
    DropEdit edit;
    if (f.size() == 4 && f[1] == "rename") {
        edit.kind = EditKind::rename;
        edit.newItem = unescapedText(f[3]);
        return edit;
    }
    if (f.size() == 3 && f[1] == "rate") {
        const auto change = parseRateChange(f[2]);
        if (!change) return std::nullopt;
        edit.kind = EditKind::rate;
        edit.rate = *change;
        return edit;
    }
    if (f.size() >= 3 && f[1] == "add") {
        edit.kind = EditKind::add;
        edit.addedLine = unescapedText(f[2]);
        const auto parts = dropLineParts(edit.addedLine);
        if (!parts || !parts->item) return std::nullopt;
        edit.addedItem = std::string(*parts->item);
        for (std::size_t i = 3; i < f.size(); ++i)
            edit.monsters.push_back(unescapedText(f[i]));
        return edit;
    }
    return std::nullopt;
}

// The manifest's head: everything but the files, which follow it one line each as they are kept.
std::string manifestHead(const RunManifest& m) {
    std::string text(kFormat);
    text += "\ntree\t" + escapedText(m.tree);
    text += "\ntree-location\t" + hexOf(m.treeLocation);
    text += "\ntree-identity\t" + std::to_string(m.treeIdentity.volume) + ":" + std::to_string(m.treeIdentity.id);
    text += "\nstarted\t" + m.started;
    text += "\nundo-of\t" + m.undoOf;
    if (m.filesTotal >= 0) text += "\ntotal\t" + std::to_string(m.filesTotal);
    for (const auto& item : m.items)
        text += "\nitem\t" + escapedText(item);
    if (m.edit) text += "\n" + editLine(*m.edit, m.items);
    return text + "\n";
}

std::string relativeNames(const std::vector<SystemName>& relative) {
    std::string names;
    for (const SystemName& part : relative)
        names += (names.empty() ? "" : "/") + hexOf(part);
    return names;
}

std::string fileLine(const RecordedFile& f) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.mode & 07777));
    std::string line = "file\t" + relativeNames(f.relative) + "\t" + mode + "\t" + f.oldHash + "\t" + f.newHash + "\t" +
                       std::to_string(f.linesRemoved) + "\t" + escapedText(f.path);
    // Owner and group after the older fields, so that a record without them still reads.
    if (f.owner >= 0 && f.group >= 0) line += "\t" + std::to_string(f.owner) + "\t" + std::to_string(f.group);
    return line + "\n";
}

// A count the manifest gives, or -1 for anything but one.
std::int32_t countOf(const std::string& field) {
    char* end = nullptr;
    const long long n = std::strtoll(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0' || n < 0 || n > INT32_MAX) return -1;
    return static_cast<std::int32_t>(n);
}

std::optional<RunManifest> parseManifest(std::string_view text, std::string name) {
    RunManifest m;
    m.name = std::move(name);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // A last line without its end was cut short by a kill: its file was never replaced, and it is ignored.
    if (lines.empty() || lines[0] != kFormat) return std::nullopt;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> f = splitFields(lines[n], '\t');
        const std::string& key = f[0];
        if (key == "tree" && f.size() == 2) {
            m.tree = unescapedText(f[1]);
        } else if (key == "tree-location" && f.size() == 2) {
            const auto location = bytesOfHex(f[1]);
            if (!location) return std::nullopt;
            m.treeLocation = *location;
        } else if (key == "tree-identity" && f.size() == 2) {
            const std::vector<std::string> id = splitFields(f[1], ':');
            if (id.size() != 2) return std::nullopt;
            m.treeIdentity.volume = std::strtoull(id[0].c_str(), nullptr, 10);
            m.treeIdentity.id = std::strtoull(id[1].c_str(), nullptr, 10);
        } else if (key == "started" && f.size() == 2) {
            m.started = f[1];
        } else if (key == "undo-of" && f.size() == 2) {
            m.undoOf = f[1];
        } else if (key == "item" && f.size() == 2) {
            m.items.push_back(unescapedText(f[1]));
        } else if (key == "end" && f.size() == 2) {
            m.ended = f[1];
        } else if (key == "total" && f.size() == 2) {
            m.filesTotal = countOf(f[1]);
        } else if (key == "progress" && f.size() == 3) {
            m.filesDone = countOf(f[1]);
            m.filesTotal = countOf(f[2]);
        } else if (key == "edit") {
            m.edit = editOfLine(f);
        } else if (key == "already-dropping" && f.size() == 2) {
            m.alreadyDropping.push_back(unescapedText(f[1]));
        } else if (key == "keep-format" && f.size() == 2) {
            m.keepFormat = f[1] == "1";
        } else if (key == "same" && f.size() == 2) {
            std::vector<SystemName> relative;
            for (const std::string& part : splitFields(f[1], '/')) {
                const auto bytes = bytesOfHex(part);
                if (!bytes || bytes->empty()) return std::nullopt;
                relative.push_back(*bytes);
            }
            m.alreadyOld.push_back(std::move(relative));
        } else if (key == "drop" && f.size() == 2) {
            // The latest entry of that file: it was kept, then not replaced.
            for (auto it = m.files.rbegin(); it != m.files.rend(); ++it)
                if (relativeNames(it->relative) == f[1]) {
                    m.files.erase(std::next(it).base());
                    break;
                }
        } else if (key == "file" && (f.size() == 7 || f.size() == 9)) {
            RecordedFile file;
            for (const std::string& part : splitFields(f[1], '/')) {
                const auto bytes = bytesOfHex(part);
                if (!bytes || bytes->empty()) return std::nullopt;
                file.relative.push_back(*bytes);
            }
            file.mode = static_cast<std::uint32_t>(std::strtoul(f[2].c_str(), nullptr, 8));
            file.oldHash = f[3];
            file.newHash = f[4];
            file.linesRemoved = std::atoi(f[5].c_str());
            file.path = unescapedText(f[6]);
            if (f.size() == 9) {
                char* end = nullptr;
                file.owner = std::strtoll(f[7].c_str(), &end, 10);
                if (f[7].empty() || *end != '\0' || file.owner < 0) return std::nullopt;
                file.group = std::strtoll(f[8].c_str(), &end, 10);
                if (f[8].empty() || *end != '\0' || file.group < 0) return std::nullopt;
            }
            m.files.push_back(std::move(file));
        }
    }
    // Counted from the files, so that a run cut short counts what it did.
    m.linesRemoved = 0;
    for (const RecordedFile& file : m.files)
        m.linesRemoved += file.linesRemoved;
    return m;
}

}  // namespace

std::string removedLinesText(const JobResult& result, bool forWindows) {
    const std::string end = forWindows ? "\r\n" : "\n";
    std::string text = forWindows ? "\xEF\xBB\xBF" : "";
    for (const CleanedFile& file : result.cleaned) {
        text += gbkToUtf8(file.path) + end;
        for (const RemovedLine& line : file.lines) {
            std::string shown = gbkToUtf8(line.text);
            if (result.edit)
                shown = line.text.empty() ? "+ " + gbkToUtf8(line.after)
                                          : shown + std::string(kEditArrow) + gbkToUtf8(line.after);
            text += "    " + std::to_string(line.number) + ": " + shown + end;
        }
    }
    return text;
}

std::pair<std::string, std::string> editedLineOf(std::string_view line) {
    if (line.starts_with("+ ")) return {std::string(), std::string(line.substr(2))};
    std::vector<std::size_t> arrows;
    for (std::size_t at = line.find(kEditArrowGbk); at != std::string_view::npos; at = line.find(kEditArrowGbk, at + 1))
        arrows.push_back(at);
    if (arrows.empty()) return {std::string(line), std::string()};
    const std::size_t at = arrows[arrows.size() / 2];
    return {std::string(line.substr(0, at)), std::string(line.substr(at + kEditArrowGbk.size()))};
}

std::vector<CleanedFile> removedLinesOf(std::string_view text, bool edited) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CleanedFile> files;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("    ")) {
            if (!line.empty()) files.push_back({utf8ToGbk(line, '?'), {}});
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (files.empty() || colon == std::string_view::npos) continue;
        const std::int32_t number = countOf(std::string(line.substr(4, colon - 4)));
        if (number < 0) continue;
        std::string shown = utf8ToGbk(line.substr(colon + 2), '?');
        if (!edited) {
            files.back().lines.push_back({number, 0, std::move(shown)});
            continue;
        }
        auto [before, after] = editedLineOf(shown);
        files.back().lines.push_back({number, 0, std::move(before), std::move(after)});
    }
    return files;
}

std::vector<CleanedFile> linesOfKeptCopies(const RunManifest& run) {
    std::vector<CleanedFile> files;
    TreeError error = TreeError::none;
    const TreeDirectory kept = openRecordedFiles(run.name, error);
    const ItemLookup keys = lookupOfItems(run.items);
    TextBuffer output;
    for (const RecordedFile& file : run.files) {
        if (file.linesRemoved == 0 || file.relative.empty()) continue;
        CleanedFile cleaned{file.path, {}};
        TreeDirectory folder;
        for (std::size_t i = 0; i + 1 < file.relative.size(); ++i) {
            folder = openSubdirectory(i == 0 ? kept : folder, file.relative[i], error);
            if (!folder.isOpen()) break;
        }
        const TreeDirectory& at = file.relative.size() == 1 ? kept : folder;
        TreeFile copy;
        std::string old;
        if (kept.isOpen() && at.isOpen() && readTreeFile(at, file.relative.back(), copy, old, error) &&
            sha256Hex(old) == file.oldHash) {
            // The run's own rule again on the bytes it found; its mode is not in the record of a run cut short,
            // so the one whose bytes are those the run wrote is the one it ran in.
            for (const bool keepFormat : {false, true}) {
                std::vector<DroppedLine> dropped;
                std::vector<EditedLine> edited;
                const auto problem = run.edit ? editDropText(old, keys, *run.edit, output, &edited)
                                              : cleanDropText(old, keys, output, &dropped, nullptr, keepFormat);
                if (problem || sha256Hex(output.bytes()) != file.newHash) continue;
                for (DroppedLine& line : dropped)
                    cleaned.lines.push_back({line.number, line.item, std::move(line.text)});
                for (EditedLine& line : edited)
                    cleaned.lines.push_back({line.number, line.item, std::move(line.before), std::move(line.after)});
                break;
            }
        }
        files.push_back(std::move(cleaned));
    }
    return files;
}

std::optional<std::vector<CleanedFile>> readRemovedLines(std::string_view name) {
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (!runs.isOpen() || !isRunName(name)) return std::nullopt;
    const TreeDirectory run = openSubdirectory(runs, systemNameOf(name), error);
    if (!run.isOpen() || !isOwnEntry(directoryStamp(run))) return std::nullopt;
    TreeFile file;
    std::string text;
    if (readTreeFile(run, systemNameOf(kRemovedLines), file, text, error))
        return isOwnEntry(file.stamp()) ? std::optional(removedLinesOf(text)) : std::nullopt;
    // A run killed before its end wrote none: its lines come from its kept copies.
    if (error != TreeError::notFound) return std::nullopt;
    const std::optional<RunManifest> manifest = readManifestIn(runs, name, nullptr);
    if (!manifest) return std::nullopt;
    return linesOfKeptCopies(*manifest);
}

JobResult recordedResult(const RunManifest& run, const std::optional<std::vector<CleanedFile>>& lines) {
    JobResult result;
    result.ran = true;
    result.stopped = run.ended != "complete";
    result.keepFormat = run.keepFormat;
    result.items = run.items;
    result.linesRemovedPerItem.assign(run.items.size(), 0);
    const auto recorded = static_cast<std::int32_t>(run.files.size());
    result.fileDone = run.filesDone >= 0 ? run.filesDone : recorded;
    result.fileTotal = run.filesTotal >= 0 ? run.filesTotal : result.fileDone;
    if (lines) {
        result.cleaned = *lines;
    } else {
        for (const RecordedFile& file : run.files)
            if (file.linesRemoved > 0) result.cleaned.push_back({file.path, {}});
    }
    result.edit = run.edit;
    result.alreadyDropping = run.alreadyDropping;
    const ItemLookup lookup = lookupOfItems(run.items);
    for (CleanedFile& file : result.cleaned)
        for (RemovedLine& line : file.lines) {
            // Lines read without knowing the run was an edit hold both sides in `text`.
            if (run.edit && line.after.empty()) std::tie(line.text, line.after) = editedLineOf(line.text);
            const std::string collapsed = collapseBlanks(line.text.empty() ? line.after : line.text);
            const auto parts = dropLineParts(collapsed);
            const int item = parts && parts->item ? listedItem(lookup, *parts->item) : -1;
            line.item = std::max(item, 0);
            if (item >= 0) ++result.linesRemovedPerItem[static_cast<std::size_t>(item)];
        }
    for (const RecordedFile& file : run.files)
        if (file.linesRemoved == 0) ++result.filesOnlyReformatted;
    result.recordFolder = runsFolderText() + kPathSeparator + run.name;
    result.recordName = run.name;
    return result;
}

namespace {

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian), so that a broken-down time converts back
// to seconds the same way on every platform.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t secondsOf(const std::tm& t) {
    return daysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) *
               86400 +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The start a UTC name tells (20261212-171530.123Z-a3f9c2), or none for an older name in local time.
std::optional<std::tm> utcStartOf(std::string_view name) {
    if (!isRunName(name) || name.size() != 27) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        return std::atoi(std::string(name.substr(at, length)).c_str());
    };
    std::tm t{};
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(4, 2) - 1;
    t.tm_mday = number(6, 2);
    t.tm_hour = number(9, 2);
    t.tm_min = number(11, 2);
    t.tm_sec = number(13, 2);
    return t;
}

}  // namespace

std::string localRunTime(const RunManifest& run) {
    const std::optional<std::tm> utc = utcStartOf(run.name);
    // An older record named in local time: its own local time, of which the zone was never written down.
    if (!utc) return run.started.substr(0, std::min<std::size_t>(run.started.size(), 16));
    const std::int64_t seconds = secondsOf(*utc);
    const auto now = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    const std::int64_t offset = (secondsOf(local) - seconds) / 60;
    const std::int64_t size = offset < 0 ? -offset : offset;
    char shown[64];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M", &local);
    std::string zone = std::string(" (UTC") + (offset < 0 ? "-" : "+") + std::to_string(size / 60);
    if (size % 60 != 0) {
        char minutes[8];
        std::snprintf(minutes, sizeof minutes, ":%02d", static_cast<int>(size % 60));
        zone += minutes;
    }
    return shown + zone + ")";
}

std::string utcRunTime(const RunManifest& run) {
    const std::optional<std::tm> utc = utcStartOf(run.name);
    if (!utc) return run.started;
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%dT%H:%M:%S", &*utc);
    return std::string(shown) + "." + run.name.substr(16, 3) + "Z";
}

bool isRunName(std::string_view name) {
    const auto digits = [&](std::size_t from, std::size_t to, bool hex) {
        for (std::size_t i = from; i < to; ++i)
            if (!((name[i] >= '0' && name[i] <= '9') || (hex && name[i] >= 'a' && name[i] <= 'f'))) return false;
        return true;
    };
    if (name.size() < 15 || name[8] != '-' || !digits(0, 8, false) || !digits(9, 15, false)) return false;
    // The older form, in local time: 20261212-171530-123a.
    if (name.size() == 20) return name[15] == '-' && digits(16, 20, true);
    return name.size() == 27 && name[15] == '.' && digits(16, 19, false) && name.substr(19, 2) == "Z-" &&
           digits(21, 27, true);
}

std::string untrustedRecordMessage(std::string_view folder) {
    return gbkSentence(kUntrustedRecord, {folder});
}

RunRecord::RunRecord(const TreeDirectory& root, std::string tree, std::vector<std::string> items, std::string undoOf,
                     std::optional<DropEdit> edit) {
    manifest_.edit = std::move(edit);
    auto [name, started] = runNameAndTime();
    manifest_.name = std::move(name);
    manifest_.started = std::move(started);
    manifest_.tree = std::move(tree);
    manifest_.treeLocation = directoryLocation(root);
    manifest_.treeIdentity = directoryIdentity(root);
    manifest_.items = std::move(items);
    manifest_.undoOf = std::move(undoOf);
    // Proven (and made) before the walk: a run refused for it never starts, and a walk over a tree that holds
    // it finds it already there, to pass over.
    TreeError error = TreeError::none;
    runs_ = openRuns(true, error, refusal_);
    failed_ = !refusal_.empty();
}

bool RunRecord::openRun() {
    if (files_.isOpen()) return true;
    if (failed_) return false;
    TreeError error = TreeError::none;
    if (!runs_.isOpen()) runs_ = openRuns(true, error, refusal_);
    // A folder of its own: another run that started in the same millisecond gets another name.
    for (int attempt = 0; runs_.isOpen() && !run_.isOpen() && attempt < 16; ++attempt) {
        if (attempt > 0) manifest_.name = runNameAndTime().first;
        run_ = makeSubdirectory(runs_, systemNameOf(manifest_.name), error, true);
    }
    // The head first, whole (a new file renamed into place), so that every entry appended later has its tree.
    if (run_.isOpen() && createTreeFile(run_, systemNameOf(kManifest), manifestHead(manifest_), error, 0600))
        files_ = makeSubdirectory(run_, systemNameOf(kFiles), error);
    failed_ = !files_.isOpen();
    // The run's folder and its entries go on the disk with the first sync: a name of "runs", and the manifest.
    if (!failed_) {
        unsynced_.push_back(std::shared_ptr<const TreeDirectory>(std::shared_ptr<void>(), &runs_));
        unsynced_.push_back(std::shared_ptr<const TreeDirectory>(std::shared_ptr<void>(), &run_));
    }
    return !failed_;
}

// Appends one line to the manifest, under the lock. A failure stops the record: nothing more is kept.
bool RunRecord::journal(const std::string& line) {
    TreeError error = TreeError::none;
    if (failed_ || !appendTreeFile(run_, systemNameOf(kManifest), line, error)) {
        failed_ = true;
        return false;
    }
    ++written_;
    return true;
}

// Returns once every line written so far is on the disk, with the bytes kept before it: one sync covers the
// lines of every thread that waits meanwhile (a group commit), so a save waits for at most two syncs.
bool RunRecord::commit(std::unique_lock<std::mutex>& lock, std::uint64_t ticket) {
    while (onDisk_ < ticket && !syncFailed_) {
        if (syncing_) {
            synced_.wait(lock);
            continue;
        }
        syncing_ = true;
        const std::uint64_t covered = written_;
        std::vector<std::shared_ptr<const TreeDirectory>> folders;
        folders.swap(unsynced_);
        std::vector<std::pair<std::shared_ptr<const TreeDirectory>, SystemName>> copies;
        copies.swap(unsyncedCopies_);
        lock.unlock();
        // The kept bytes, the manifest's lines, then the names of the kept files.
        bool synced = true;
        for (const auto& [folder, name] : copies)
            synced = syncTreeFile(*folder, name) && synced;
        synced = syncTreeFile(run_, systemNameOf(kManifest)) && synced;
        for (const auto& folder : folders)
            synced = syncDirectory(*folder) && synced;
        lock.lock();
        syncing_ = false;
        if (synced) {
            onDisk_ = std::max(onDisk_, covered);
        } else {
            syncFailed_ = failed_ = true;
        }
        synced_.notify_all();
    }
    return onDisk_ >= ticket;
}

bool RunRecord::onDisk(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    return commit(lock, ticket);
}

bool RunRecord::keep(const RecordedFile& entry, std::string_view oldBytes, std::uint64_t* ticket) {
    const std::vector<SystemName> folders(entry.relative.begin(), entry.relative.end() - 1);
    const SystemName& name = entry.relative.back();
    std::shared_ptr<const TreeDirectory> folder;
    {
        std::lock_guard lock(mutex_);
        if (!openRun()) return false;
        // Files come folder by folder: the folder of the last one is mostly the folder of this one.
        if (!lastFolder_ || folders != lastFolders_) {
            lastFolder_.reset();
            lastFolders_.clear();
            TreeError error = TreeError::none;
            // Each folder on the way may be new: its name goes on the disk with the next sync.
            auto mirror = std::make_shared<TreeDirectory>(openSubdirectory(run_, systemNameOf(kFiles), error));
            for (std::size_t i = 0; i < folders.size() && mirror->isOpen(); ++i) {
                auto below = std::make_shared<TreeDirectory>(makeSubdirectory(*mirror, folders[i], error));
                unsynced_.push_back(std::move(mirror));
                mirror = std::move(below);
            }
            if (!mirror->isOpen()) {
                failed_ = true;
                return false;
            }
            lastFolder_ = std::move(mirror);
            lastFolders_ = folders;
        }
        folder = lastFolder_;
    }
    // Outside the lock, by each worker for its own file: a copy of the very bytes the run read, whose digest the
    // manifest gives. Never the live file under a second name: a writer that held it open could still change it
    // after the replace, and the live file would stay shared with the record should the run be cut short. Its
    // bytes go on the disk with the next sync, before the file is replaced.
    TreeError error = TreeError::none;
    const bool kept = writeNewFile(*folder, name, oldBytes, error, 0600);
    std::unique_lock lock(mutex_);
    if (unsynced_.empty() || unsynced_.back() != folder) unsynced_.push_back(folder);
    // A copy that cannot be written (a file-size limit, no room) costs this file alone: it is not replaced, and
    // nothing of it is in the manifest. The next one may well fit.
    if (!kept) return false;
    unsyncedCopies_.emplace_back(folder, name);
    if (!journal(fileLine(entry))) {
        removeEntry(*folder, name, error);
        return false;
    }
    ++kept_;
    if (ticket) {
        *ticket = written_;
        return true;
    }
    return commit(lock, written_);
}

bool RunRecord::note(const RecordedFile& entry) {
    std::unique_lock lock(mutex_);
    if (!openRun() || !journal(fileLine(entry))) return false;
    ++kept_;
    return commit(lock, written_);
}

void RunRecord::noteAlreadyOld(const RecordedFile& entry) {
    std::lock_guard lock(mutex_);
    if (openRun() && journal("same\t" + relativeNames(entry.relative) + "\n")) ++sameNoted_;
}

void RunRecord::withdraw(const RecordedFile& entry) {
    std::lock_guard lock(mutex_);
    --kept_;
    // The line first: a copy without its entry is harmless, an entry without its copy reads as a damaged one.
    TreeError error = TreeError::none;
    if (!appendTreeFile(run_, systemNameOf(kManifest), "drop\t" + relativeNames(entry.relative) + "\n", error)) return;
    TreeDirectory opened;
    const TreeDirectory* folder = &files_;
    for (std::size_t i = 0; i + 1 < entry.relative.size(); ++i) {
        opened = openSubdirectory(i == 0 ? files_ : opened, entry.relative[i], error);
        if (!opened.isOpen()) return;
        folder = &opened;
    }
    removeEntry(*folder, entry.relative.back(), error);
}

std::string RunRecord::finish(const JobResult& result) {
    std::lock_guard lock(mutex_);
    if (!files_.isOpen() || (kept_ == 0 && sameNoted_ == 0)) {
        // Kept for files that were then not replaced after all: nothing to take back.
        if (run_.isOpen()) {
            // Closed first: Windows will not remove a folder that is held open.
            lastFolder_.reset();
            unsynced_.clear();
            unsyncedCopies_.clear();
            files_ = TreeDirectory();
            run_ = TreeDirectory();
            TreeError error = TreeError::none;
            removeRecordFolder(runs_, systemNameOf(manifest_.name), error);
        }
        return {};
    }
    TreeError error = TreeError::none;
    createTreeFile(run_, systemNameOf(kRemovedLines), removedLinesText(result), error, 0600);
    // One append, so that a reader finds the end with how far the run got, or neither.
    std::string end = "progress\t" + std::to_string(result.fileDone) + "\t" + std::to_string(result.fileTotal) + "\n";
    if (result.keepFormat) end += "keep-format\t1\n";
    for (const std::string& path : result.alreadyDropping)
        end += "already-dropping\t" + escapedText(path) + "\n";
    end += std::string("end\t") + (result.stopped ? "stopped" : "complete") + "\n";
    appendTreeFile(run_, systemNameOf(kManifest), end, error);
    syncTreeFile(run_, systemNameOf(kManifest));
    syncTreeFile(run_, systemNameOf(kRemovedLines));
    syncDirectory(run_);
    return runsFolderText() + kPathSeparator + manifest_.name;
}

void RunRecord::counted(std::int32_t total) {
    std::lock_guard lock(mutex_);
    manifest_.filesTotal = total;
}

std::string runsFolderText() {
    return stateDirectoryText() + kPathSeparator + kRuns;
}

std::optional<RunManifest> readRunManifest(std::string_view name, std::string* refused) {
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (refused) *refused = refusal;
    if (!runs.isOpen()) return std::nullopt;
    return readManifestIn(runs, name, refused);
}

std::vector<RunManifest> listRunManifests(std::string* refused) {
    std::vector<RunManifest> manifests;
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (refused) *refused = refusal;
    for (const std::string& name : runNames(runs))
        if (auto manifest = readManifestIn(runs, name, nullptr)) manifests.push_back(std::move(*manifest));
    return manifests;
}

std::vector<std::string> listRunNames(std::string* refused) {
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (refused) *refused = refusal;
    return runNames(runs);
}

void pruneRunRecords(int keep, std::string_view current) {
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (!runs.isOpen()) return;
    const std::optional<RunManifest> own = readManifestIn(runs, current, nullptr);
    if (!own) return;
    int kept = 0;
    for (const std::string& name : runNames(runs)) {
        if (name == current) {
            ++kept;
            continue;
        }
        const std::optional<RunManifest> other = readManifestIn(runs, name, nullptr);
        // Same tree: the same folder at the same place. A record that cannot be read is never taken for one.
        if (!other || other->treeLocation != own->treeLocation || !(other->treeIdentity == own->treeIdentity)) continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        removeRecordFolder(runs, systemNameOf(name), error);
    }
}

std::vector<FileStamp> recordFolderIdentities() {
    std::vector<FileStamp> identities;
    TreeError error = TreeError::none;
    // Only looked at, never written: opened by path even when it would be refused.
    const TreeDirectory state = openSystemDirectory(stateDirectory(), false, error);
    if (!state.isOpen()) return identities;
    identities.push_back(directoryIdentity(state));
    const TreeDirectory runs = openSubdirectory(state, systemNameOf(kRuns), error);
    if (runs.isOpen()) identities.push_back(directoryIdentity(runs));
    return identities;
}

bool isKeptCopy(const std::vector<SystemName>& folders, const SystemName& name, const FileStamp& stamp) {
    TreeError error = TreeError::none;
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    for (const std::string& run : runNames(runs)) {
        TreeDirectory folder = openRecordedFiles(run, error);
        for (std::size_t i = 0; i < folders.size() && folder.isOpen(); ++i)
            folder = openSubdirectory(folder, folders[i], error);
        TreeFile copy;
        std::string bytes;
        if (folder.isOpen() && readTreeFile(folder, name, copy, bytes, error) && copy.stamp().volume == stamp.volume &&
            copy.stamp().id == stamp.id)
            return true;
    }
    return false;
}

TreeDirectory openRecordedFiles(std::string_view name, TreeError& error) {
    std::string refusal;
    const TreeDirectory runs = openRuns(false, error, refusal);
    if (!runs.isOpen()) return {};
    const TreeDirectory run = openSubdirectory(runs, systemNameOf(name), error);
    if (!run.isOpen()) return {};
    TreeDirectory files = openSubdirectory(run, systemNameOf(kFiles), error);
    if (files.isOpen() && !(isOwnEntry(directoryStamp(run)) && isOwnEntry(directoryStamp(files)))) {
        error = TreeError::accessDenied;
        return {};
    }
    return files;
}
