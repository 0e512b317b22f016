#include "clean/run_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>

#include "sys/codepage.h"
#include "sys/file_services.h"
#include "sys/state_directory.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kFormat = "velmora-run-record\t1";
constexpr char kRuns[] = "runs";
constexpr char kFiles[] = "files";
constexpr char kManifest[] = "manifest.txt";
constexpr char kRemovedLines[] = "removed-lines.txt";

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

std::string manifestText(const RunManifest& m) {
    std::string text(kFormat);
    text += "\ntree\t" + escapedText(m.tree);
    text += "\ntree-location\t" + hexOf(m.treeLocation);
    text += "\ntree-identity\t" + std::to_string(m.treeIdentity.volume) + ":" + std::to_string(m.treeIdentity.id);
    text += "\nstarted\t" + m.started;
    text += "\nundo-of\t" + m.undoOf;
    for (const auto& item : m.items)
        text += "\nitem\t" + escapedText(item);
    text += "\nlines-removed\t" + std::to_string(m.linesRemoved);
    for (const RecordedFile& f : m.files) {
        std::string names;
        for (const SystemName& part : f.relative)
            names += (names.empty() ? "" : "/") + hexOf(part);
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.mode & 07777));
        text += "\nfile\t" + names + "\t" + mode + "\t" + f.oldHash + "\t" + f.newHash + "\t" +
                std::to_string(f.linesRemoved) + "\t" + escapedText(f.path);
        // Owner and group after the older fields, so that a record without them still reads.
        if (f.owner >= 0 && f.group >= 0) text += "\t" + std::to_string(f.owner) + "\t" + std::to_string(f.group);
    }
    return text + "\n";
}

std::optional<RunManifest> parseManifest(std::string_view text, std::string name) {
    RunManifest m;
    m.name = std::move(name);
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != kFormat) return std::nullopt;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = splitFields(line, '\t');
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
        } else if (key == "lines-removed" && f.size() == 2) {
            m.linesRemoved = std::atoi(f[1].c_str());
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
    return m;
}

std::string removedLinesText(const JobResult& result) {
    std::string text;
    for (const CleanedFile& file : result.cleaned) {
        text += gbkToUtf8(file.path) + "\n";
        for (const RemovedLine& line : file.lines)
            text += "    " + std::to_string(line.number) + ": " + gbkToUtf8(line.text) + "\n";
    }
    return text;
}

}  // namespace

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
    // 运行记录不可信（不属于本用户、他人可写或是链接）：
    return concatTexts(
        {"\xD4\xCB\xD0\xD0\xBC\xC7\xC2\xBC\xB2\xBB\xBF\xC9\xD0\xC5\xA3\xA8\xB2\xBB\xCA\xF4\xD3\xDA\xB1\xBE\xD3"
         "\xC3\xBB\xA7\xA1\xA2\xCB\xFB\xC8\xCB\xBF\xC9\xD0\xB4\xBB\xF2\xCA\xC7\xC1\xB4\xBD\xD3\xA3\xA9\xA3\xBA",
         folder});
}

RunRecord::RunRecord(const TreeDirectory& root, std::string tree, std::vector<std::string> items, std::string undoOf) {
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
    if (run_.isOpen()) files_ = makeSubdirectory(run_, systemNameOf(kFiles), error);
    failed_ = !files_.isOpen();
    return !failed_;
}

bool RunRecord::keep(const std::vector<SystemName>& folders, const SystemName& name, TreeFile& file,
                     std::string_view oldBytes) {
    std::shared_ptr<const TreeDirectory> folder;
    {
        std::lock_guard lock(mutex_);
        if (!openRun()) return false;
        // Files come folder by folder: the folder of the last one is mostly the folder of this one.
        if (!lastFolder_ || folders != lastFolders_) {
            lastFolder_.reset();
            lastFolders_.clear();
            TreeError error = TreeError::none;
            TreeDirectory mirror = folders.empty() ? openSubdirectory(run_, systemNameOf(kFiles), error)
                                                   : makeSubdirectory(files_, folders[0], error);
            for (std::size_t i = 1; i < folders.size() && mirror.isOpen(); ++i)
                mirror = makeSubdirectory(mirror, folders[i], error);
            if (!mirror.isOpen()) return false;
            lastFolder_ = std::make_shared<const TreeDirectory>(std::move(mirror));
            lastFolders_ = folders;
        }
        folder = lastFolder_;
    }
    // Outside the lock, by each worker for its own file; the manifest's digest vouches for it later. A link costs
    // no copy, and the replaced file lives on in the record alone.
    TreeError error = TreeError::none;
    if (linkTreeFile(file, *folder, name, error)) return true;
    if (error == TreeError::changed) return false;
    return writeNewFile(*folder, name, oldBytes, error, 0600);
}

void RunRecord::add(RecordedFile file) {
    manifest_.linesRemoved += file.linesRemoved;
    manifest_.files.push_back(std::move(file));
}

std::string RunRecord::finish(const JobResult& result) {
    if (!files_.isOpen() || manifest_.files.empty()) {
        // Kept for files that were then not replaced after all: nothing to take back.
        if (run_.isOpen()) {
            // Closed first: Windows will not remove a folder that is held open.
            lastFolder_.reset();
            files_ = TreeDirectory();
            run_ = TreeDirectory();
            TreeError error = TreeError::none;
            removeEntry(runs_, systemNameOf(manifest_.name), error);
        }
        return {};
    }
    TreeError error = TreeError::none;
    createTreeFile(run_, systemNameOf(kRemovedLines), removedLinesText(result), error, 0600);
    // The manifest last: a record without one was cut short and is never taken for a whole one.
    createTreeFile(run_, systemNameOf(kManifest), manifestText(manifest_), error, 0600);
    syncTree(run_);
    return runsFolderText() + kPathSeparator + manifest_.name;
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
        removeEntry(runs, systemNameOf(name), error);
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
