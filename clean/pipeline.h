#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clean/job.h"
#include "clean/rewrite.h"
#include "droptext/item_lookup.h"
#include "sys/tree.h"

class RunRecord;

// One thing the walk met, in walk order: a drop file to rewrite, or a note on a folder it could not enter.
struct WalkItem {
    std::string path;                             // as shown
    bool dropFile = true;                         // false: only `note` to report
    std::shared_ptr<const TreeDirectory> folder;  // a drop file's folder, open until it is done; none: judged
    std::shared_ptr<const TreeDirectory> root;    // the tree's root, which `folders` lead down from
    SystemName name;
    std::vector<SystemName> folders;  // from the tree's root down to the folder
    FileStamp folderIdentity;         // the folder's, taken once by the walk
    DropFileOutcome outcome;          // once done
    std::optional<LeftAlone> note;    // a folder left alone
    bool recorded = false;            // its pending save's record line reached the disk
    std::uint64_t sequence = 0;       // its place in walk order
    bool done = false;                // guarded by the pipeline
    bool dropped = false;             // not started before a close request: given back no more
};

// A counting semaphore of bytes: how much of the drop files' bytes the workers together may hold.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : left_(bytes), whole_(bytes) {}
    // Waits until `bytes` are free and takes them; more than the whole budget waits for all of it. Gives what
    // it took, for giveBack.
    std::uint64_t take(std::uint64_t bytes);
    void giveBack(std::uint64_t bytes);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t left_;
    const std::uint64_t whole_;
};

// What the workers together may hold: a drop file costs twice its size (its bytes and its rewritten copy),
// so the largest one runs alone. With sixteen workers and no budget, sixteen such files would take 2 GB.
constexpr std::uint64_t kMemoryBudget = 2 * kLargestDropFile;

// Rewrites the drop files the walk hands it on `workers` threads, so that one file's wait in the kernel (a
// save's rename, mostly) overlaps the next one's work, and gives everything back in the order it was handed
// in. Until a file is saved (and in a dry run, and with one worker) each file is rewritten at once on the
// caller's thread, exactly as a plain loop would: reading alone, threads only cost their hand-overs. Each
// file waits, before its bytes are read, for its share of kMemoryBudget, which it gives back once done.
// With a run record, the workers keep each file in the record and hold its save back until a batch of them is
// kept; one sync puts the whole batch's record on the disk, and then their renames follow.
class DropFilePipeline {
public:
    DropFilePipeline(int workers, const ItemLookup& keys, const JobOptions& options, RunRecord* record);
    // Files not started yet are dropped; those in progress are finished (each whole) before it returns.
    ~DropFilePipeline();
    DropFilePipeline(const DropFilePipeline&) = delete;
    DropFilePipeline& operator=(const DropFilePipeline&) = delete;

    // Takes the next item in walk order; a drop file is started when a worker is free.
    void add(std::unique_ptr<WalkItem> item);

    // The oldest item not yet given back, once it is done; nothing when none is left or, unless `wait`, when
    // the oldest is not done yet.
    std::unique_ptr<WalkItem> next(bool wait);

    // True when the caller should take an item back before adding more: enough files are in progress.
    bool full() const;

    // Drops the drop files not started yet, and those whose saves wait for the record (a close request): they are
    // given back no more, and leave the record again.
    void dropWaiting();

private:
    void startWorkers();
    void work();
    void finish(WalkItem* item);
    void withdraw(WalkItem* item);
    bool batchFull() const;

    const ItemLookup& keys_;
    const JobOptions& options_;
    RunRecord* record_;
    mutable std::mutex mutex_;
    std::condition_variable started_;   // a file is waiting for a worker, or the pipeline ends
    std::condition_variable finished_;  // a file is done
    std::deque<std::unique_ptr<WalkItem>> inOrder_;
    std::deque<WalkItem*> waiting_;
    std::vector<WalkItem*> awaiting_;  // kept in the record, waiting for its sync
    std::size_t awaitingBytes_ = 0;    // their new bytes, held until their saves
    std::size_t batchLimit_ = 8;       // files that share the next sync: doubled after each sync
    std::deque<WalkItem*> saving_;     // their record on the disk: to be replaced
    bool syncing_ = false;
    bool stopping_ = false;        // a close request: no held-back save starts any more
    std::uint64_t added_ = 0;      // items handed in
    std::uint64_t takenBack_ = 0;  // items given back (or dropped): a held-back save starts only within
                                   // limit_ of them, so that no more files change ahead of what the walk
                                   // has shown than without a record
    std::size_t inProgress_ = 0;   // drop files handed in and not yet done
    std::size_t limit_;
    int workers_;  // threads still to start; 1 once started, or when none are to be
    bool ending_ = false;
    MemoryBudget budget_{kMemoryBudget};
    DropFileBuffers inlineBuffers_;
    std::vector<std::thread> threads_;
};

// How many workers a run uses when none is asked for: the environment's VELMORA_JOBS (1 to 64), else the
// number that measured fastest on two cores, where saves mostly wait in the kernel.
int defaultWorkerCount();
