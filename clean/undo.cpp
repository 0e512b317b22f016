#include "clean/undo.h"

#include <map>
#include <new>
#include <set>

#include "clean/edit_request.h"
#include "clean/messages.h"
#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "clean/summary.h"
#include "sys/sha256.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

// The hash of a file that did not exist before: an undo of its making removes it again.
constexpr std::string_view kAbsent = "-";

// The folder below `from` along the first `count` of `names`, never through a link: `from` itself for none,
// else the last one opened, held in `opened`. Nothing when one is missing.
const TreeDirectory* reachFolder(const TreeDirectory& from, const std::vector<SystemName>& names, std::size_t count,
                                 TreeDirectory& opened, TreeError& error) {
    for (std::size_t i = 0; i < count; ++i) {
        opened = openSubdirectory(i == 0 ? from : opened, names[i], error);
        if (!opened.isOpen()) return nullptr;
    }
    return count == 0 ? &from : &opened;
}

// What the run kept of `file`, checked against the hash it wrote down; nothing when missing or altered.
std::optional<std::string> keptBytes(const TreeDirectory& kept, const RecordedFile& file) {
    if (file.oldHash == kAbsent) return std::string();
    TreeError error = TreeError::none;
    TreeDirectory opened;
    const TreeDirectory* folder = reachFolder(kept, file.relative, file.relative.size() - 1, opened, error);
    TreeFile copy;
    std::string bytes;
    if (!folder || !readTreeFile(*folder, file.relative.back(), copy, bytes, error)) return std::nullopt;
    if (sha256Hex(bytes) != file.oldHash) return std::nullopt;
    return bytes;
}

// Whether the record's names for a file stay inside the tree: each one entry of its folder, never "..", ".",
// a separator or a 00 that the system would stop at.
bool staysInTree(const RecordedFile& file) {
    if (file.relative.empty()) return false;
    for (const SystemName& name : file.relative)
        if (!isEntryName(name)) return false;
    return true;
}

// What became of one file of the record.
struct Restored {
    std::optional<LeftAloneReason> leftAlone;  // why it was left as it is, or none
    bool alreadyOld = false;                   // it was at its old bytes already: nothing was replaced
    bool unrecorded = false;                   // put back, but the undo's own record could not keep it
};

// Puts one file back, through a new file, never a link to anything in the record.
Restored restore(const TreeDirectory& root, const TreeDirectory& kept, const RecordedFile& file, RunRecord* record) {
    if (!staysInTree(file)) return {LeftAloneReason::recordPathRefused};
    TreeError error = TreeError::none;
    const SystemName& name = file.relative.back();
    TreeDirectory opened;
    const TreeDirectory* at = reachFolder(root, file.relative, file.relative.size() - 1, opened, error);
    if (!at) return {error == TreeError::link ? LeftAloneReason::link : LeftAloneReason::folderGone};
    const TreeDirectory& folder = *at;
    const std::optional<std::string> old = keptBytes(kept, file);
    if (!old) return {LeftAloneReason::backupMissing};

    TreeFile current;
    std::string bytes;
    if (!readTreeFile(folder, name, current, bytes, error)) {
        if (error != TreeError::notFound) return {readFailure(error)};
        // Gone since the run: made again, as the run found it, in the folder that is still there.
        if (file.oldHash == kAbsent) return {std::nullopt, true};
        const RecordedFile made{file.relative, file.path, file.mode,  std::string(kAbsent),
                                file.oldHash,  0,         file.owner, file.group};
        if (record && !record->note(made)) return {LeftAloneReason::backupFailed};
        if (!restoreTreeFile(folder, name, nullptr, *old, file.mode, file.owner, file.group, error)) {
            if (record) record->withdraw(made);
            return {LeftAloneReason::saveFailed};
        }
        return {};
    }
    const std::string currentHash = sha256Hex(bytes);
    if (currentHash == file.oldHash) {
        // Already the old bytes: a run killed between keeping a file and replacing it never replaced it. An earlier
        // version kept such a file as a second name of the live one: it becomes a file of its own again, so that
        // no later run takes it for one shared with someone else.
        if (current.stamp().links == 2 &&
            isKeptCopy({file.relative.begin(), file.relative.end() - 1}, name, current.stamp()))
            restoreTreeFile(folder, name, &current, *old, current.stamp().mode, -1, -1, error);
        if (record) record->noteAlreadyOld(file);
        return {std::nullopt, true};
    }
    // Only the bytes the run wrote are taken back: anything else is someone's later work.
    if (currentHash != file.newHash) return {LeftAloneReason::changedSinceRun};
    const RecordedFile replaced{file.relative, file.path, current.stamp().mode,  file.newHash,
                                file.oldHash,  0,         current.stamp().owner, current.stamp().group};
    // The bytes the run wrote are lost to no one when they cannot be kept (no room): the run's record holds the
    // bytes it found and the digest of those it wrote. Only the undo's own record then lacks the file.
    const bool recorded = record && record->keep(replaced, bytes);
    bool done = false;
    LeftAloneReason why = LeftAloneReason::saveFailed;
    if (file.oldHash == kAbsent) {
        // Only the very file read above: a folder or another file swapped in since stays, and is named.
        done = removeTreeFile(folder, name, current, error);
        if (!done)
            why = error == TreeError::link             ? LeftAloneReason::link
                  : error == TreeError::notRegularFile ? LeftAloneReason::notRegularFile
                                                       : saveFailure(error);
    } else {
        done = restoreTreeFile(folder, name, &current, *old, file.mode, file.owner, file.group, error);
        if (!done) why = saveFailure(error);
    }
    if (done) return {std::nullopt, false, record && !recorded};
    if (recorded) record->withdraw(replaced);
    return {why};
}

}  // namespace

UndoResult undoRun(std::string_view runName, bool keepRecord, int keepRuns, std::string_view directory) {
    JobOptions options;
    options.keepRecord = keepRecord;
    options.keepRuns = keepRuns;
    struct Nobody final : JobSink {
    } nobody;
    return runUndo({std::string(runName), std::string(directory), options}, nobody);
}

UndoResult runUndo(const UndoRequest& request, JobSink& sink, std::stop_token stop) {
    const std::string_view runName = request.runName;
    const std::string_view directory = request.directory;
    const bool keepRecord = request.options.keepRecord;
    const int keepRuns = request.options.keepRuns;
    UndoResult result;
    result.runName = runName;
    std::string refused;
    const std::optional<RunManifest> manifest = readRunManifest(runName, &refused);
    if (!manifest) {
        result.refusal = refused.empty() ? gbkSentence(kNoRecord, {runName}) : refused;
        return result;
    }
    result.tree = manifest->tree;
    TreeError error = TreeError::none;
    // From the path the user gave, or the record's own; either way it must prove to be the recorded folder.
    TreeDirectory root =
        directory.empty() ? openSystemDirectory(manifest->treeLocation, false, error) : openTreeRoot(directory, error);
    if (!root.isOpen()) {
        result.refusal = gbkSentence(kNoDirectory, {manifest->tree});
        return result;
    }
    // The same folder, not merely one at the same path: a tree moved away and replaced is not touched.
    if (!(directoryIdentity(root) == manifest->treeIdentity)) {
        result.refusal = gbkSentence(kOtherDirectory, {manifest->tree});
        return result;
    }
    std::string held;
    if (!lockTree(root, true, error, &held)) {
        result.refusal = gbkSentence(kTreeBusy, {held.empty() ? manifest->tree : held});
        return result;
    }
    // A run that undos have taken back whole has nothing left to put back: said, and nothing is touched.
    for (const RunHistoryEntry& entry : runHistory())
        if (entry.manifest.name == runName && entry.state == RunState::undone) {
            result.refusal = gbkSentence(kAlreadyUndone, {runName});
            return result;
        }
    const TreeDirectory kept = openRecordedFiles(runName, error);
    result.ran = true;
    std::optional<RunRecord> record;
    if (keepRecord) record.emplace(root, manifest->tree, manifest->items, std::string(runName));
    const auto total = static_cast<std::int32_t>(manifest->files.size());
    std::int32_t done = 0;
    for (const RecordedFile& file : manifest->files) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        Restored restored;
        try {
            restored = kept.isOpen() ? restore(root, kept, file, record ? &*record : nullptr)
                                     : Restored{LeftAloneReason::backupMissing};
        } catch (const std::bad_alloc&) {
            restored = {LeftAloneReason::outOfMemory};
        }
        if (restored.leftAlone) {
            result.leftAlone.push_back({file.path, *restored.leftAlone, {}});
            sink.fileLeftAlone(result.leftAlone.back());
        } else if (restored.alreadyOld) {
            result.alreadyOld.push_back(file.path);
        } else {
            result.restored.push_back(file.path);
            result.unrecorded += restored.unrecorded ? 1 : 0;
        }
        sink.progress(++done, total);
    }
    if (record) {
        // How far it got, in the record's terms: the record's files looked at, of all of them.
        JobResult ended;
        ended.stopped = result.stopped;
        ended.fileDone = done;
        ended.fileTotal = total;
        result.recordFolder = record->finish(ended);
        if (!result.recordFolder.empty()) {
            result.recordName = record->name();
            pruneRunRecords(keepRuns, result.recordName);
        } else if (!result.restored.empty()) {
            // Its files were put back, yet nothing of it could be written.
            result.unrecorded = result.restored.size();
        }
    }
    return result;
}

std::optional<std::string> latestRunOn(std::string_view directory) {
    TreeError error = TreeError::none;
    const TreeDirectory root = openTreeRoot(directory, error);
    if (!root.isOpen()) return std::nullopt;
    const FileStamp identity = directoryIdentity(root);
    const SystemName location = directoryLocation(root);
    std::set<std::string> undone;
    // Newest first: an undo is met before the run it took back.
    for (const RunManifest& manifest : listRunManifests()) {
        // The same folder at the same place: an inode number alone may have been reused by a newer tree.
        if (!(manifest.treeIdentity == identity) || manifest.treeLocation != location) continue;
        if (!manifest.undoOf.empty()) {
            if (!undone.contains(manifest.name)) undone.insert(manifest.undoOf);
            continue;
        }
        if (!undone.contains(manifest.name)) return manifest.name;
    }
    return std::nullopt;
}

std::vector<RunHistoryEntry> runStates(std::vector<RunManifest> manifests) {
    std::vector<RunHistoryEntry> history;
    history.reserve(manifests.size());
    // The files that undos still in effect put back, by the run they took back. Newest first: every undo of a
    // run is met before the run, so a run's set is whole when it is reached.
    std::map<std::string, std::set<std::vector<SystemName>>> restored;
    for (RunManifest& manifest : manifests) {
        const std::set<std::vector<SystemName>>& undoneHere = restored[manifest.name];
        std::size_t back = 0;
        for (const RecordedFile& file : manifest.files)
            back += undoneHere.contains(file.relative) ? 1 : 0;
        if (!manifest.undoOf.empty()) {
            auto& into = restored[manifest.undoOf];
            for (const RecordedFile& file : manifest.files)
                if (!undoneHere.contains(file.relative)) into.insert(file.relative);
            // Found already at their old bytes: back as the run found them all the same, while the undo stands.
            if (undoneHere.empty())
                for (const std::vector<SystemName>& relative : manifest.alreadyOld)
                    into.insert(relative);
        }
        RunState state = manifest.ended == "complete"  ? RunState::complete
                         : manifest.ended == "stopped" ? RunState::stopped
                                                       : RunState::killed;
        if (back > 0) state = back == manifest.files.size() ? RunState::undone : RunState::partlyUndone;
        history.push_back({std::move(manifest), state});
    }
    return history;
}

std::vector<RunHistoryEntry> runHistory(std::string* refused) {
    return runStates(listRunManifests(refused));
}

const RunHistoryEntry* interruptedLastRun(const std::vector<RunHistoryEntry>& history) {
    for (const RunHistoryEntry& entry : history) {
        if (!entry.manifest.undoOf.empty()) continue;
        const bool interrupted = entry.state == RunState::stopped || entry.state == RunState::killed;
        return interrupted ? &entry : nullptr;
    }
    return nullptr;
}

std::optional<RunHistoryEntry> lastRunIfInterrupted() {
    std::vector<RunManifest> newest;
    for (const std::string& name : listRunNames()) {
        std::optional<RunManifest> manifest = readRunManifest(name);
        if (!manifest) continue;
        const bool cleaning = manifest->undoOf.empty();
        newest.push_back(std::move(*manifest));
        if (cleaning) break;
    }
    const std::vector<RunHistoryEntry> history = runStates(std::move(newest));
    const RunHistoryEntry* last = interruptedLastRun(history);
    if (!last) return std::nullopt;
    return *last;
}

std::string runStateMessage(const RunHistoryEntry& entry) {
    switch (entry.state) {
        case RunState::complete:
            return gbkSentence(kRunComplete);
        case RunState::undone:
            return gbkSentence(kRunUndone);
        case RunState::partlyUndone:
            return gbkSentence(kRunPartlyUndone);
        case RunState::stopped:
        case RunState::killed:
            break;
    }
    const RunManifest& run = entry.manifest;
    if (run.filesDone < 0 || run.filesTotal < 0) return gbkSentence(kRunInterrupted);
    return gbkSentence(kFileWithReason,
                       {gbkSentence(kRunInterrupted),
                        gbkSentence(kRunHowFar, {std::to_string(run.filesDone), std::to_string(run.filesTotal)})});
}

std::string runActionMessage(const RunHistoryEntry& entry) {
    const RunManifest& run = entry.manifest;
    if (!run.undoOf.empty()) return gbkSentence(kRunUndid);
    if (!run.edit) return gbkSentence(kRunCleaned);
    return gbkSentence(byEditKind(run.edit->kind, kRunRenamed, kRunRateChanged, kRunDropAdded));
}

std::string runItemsMessage(const RunManifest& run) {
    const auto joined = [](const std::vector<std::string>& parts, std::string_view separator) {
        std::string text;
        for (const std::string& part : parts)
            text += (text.empty() ? "" : std::string(separator)) + part;
        return text;
    };
    const std::string items = joined(run.items, "|");
    if (!run.edit) return items;
    switch (run.edit->kind) {
        case EditKind::rename:
            return items + " \xA1\xFA " + run.edit->newItem;  // " → " in GBK
        case EditKind::rate:
            return gbkSentence(kFileWithReason, {items, rateChangeText(run.edit->rate)});
        case EditKind::add:
            break;
    }
    if (run.edit->monsters.empty()) return run.edit->addedLine;
    return gbkSentence(kFileWithReason, {run.edit->addedLine, joined(run.edit->monsters, gbkSentence(kListSeparator))});
}

std::string undoMessage(const UndoResult& result) {
    std::string text;
    for (const std::string& line : undoLines(result, nameAsItIs))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
