#include "clean/pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "sys/unicode_text.h"

namespace {

// Measured on the benchmark's trees (two shared cores, ext4): the saves mostly wait in the kernel, and 16 workers
// overlap those waits best (all-change tree: 1.17 s with 4, 1.04 s with 8, 0.95 s with 16, 0.93 s with 32; a
// tree that changes nowhere costs the same with 1 worker as with 32).
constexpr int kMeasuredWorkers = 16;
constexpr int kMostWorkers = 64;
// With a run record, files whose saves share one sync of it: each sync costs a commit of the file system's
// journal, so that one per file or per worker would cost more than the run itself (all-change tree). A run
// starts with small batches and doubles them after each sync, so that a close soon after the start finds few
// files ahead of the one shown in progress (the first batch is the pipeline's batchLimit_).
constexpr std::size_t kSaveBatch = 128;
constexpr std::size_t kSaveBatchBytes = 8u << 20;  // held beside the memory budget: its new bytes

// Buffers a worker keeps from file to file: a real table fits many times over; a bigger file's go back at once.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

DropFileOutcome rewrite(WalkItem& item, const ItemLookup& keys, const JobOptions& options, RunRecord* record,
                        DropFileBuffers& buffers, MemoryBudget& budget, bool defer) {
    std::uint64_t held = 0;
    DropFileOutcome outcome;
    try {
        outcome = rewriteDropFile(
            {*item.folder, item.name, item.folders, item.path, item.root.get(), item.folderIdentity}, keys, options,
            record, buffers, [&](std::uint64_t size) { held = budget.take(2 * size); }, defer);
    } catch (const std::exception&) {
        // Nothing was replaced: a failure before the rename leaves the file as it was.
        outcome = DropFileOutcome();
        outcome.leftAlone = true;
        outcome.reason = LeftAloneReason::notLoaded;
    }
    // The memory goes back to the system before its share of the budget goes back to the other workers.
    if (buffers.source.capacity() > kKeptBufferBytes) releaseBuffers(buffers);
    budget.giveBack(held);
    return outcome;
}

}  // namespace

std::uint64_t MemoryBudget::take(std::uint64_t bytes) {
    bytes = std::min(bytes, whole_);
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return left_ >= bytes; });
    left_ -= bytes;
    return bytes;
}

void MemoryBudget::giveBack(std::uint64_t bytes) {
    if (bytes == 0) return;
    {
        std::lock_guard lock(mutex_);
        left_ += bytes;
    }
    freed_.notify_all();
}

int defaultWorkerCount() {
    if (const char* asked = std::getenv("VELMORA_JOBS")) {
        const int n = std::atoi(asked);
        if (n >= 1 && n <= kMostWorkers) return n;
    }
    return kMeasuredWorkers;
}

DropFilePipeline::DropFilePipeline(int workers, const ItemLookup& keys, const JobOptions& options, RunRecord* record)
    : keys_(keys),
      options_(options),
      record_(record),
      limit_(2 * static_cast<std::size_t>(workers) + 2),
      workers_(options.dryRun ? 1 : workers) {
#ifdef __GLIBC__
    // glibc raises the size from which a block is mapped (and unmapped when freed) with each big block freed,
    // up to 32 MiB, and then keeps freed blocks below it: a big file's buffers would stay resident after it
    // is done, outside the budget. A fixed size hands every block of 1 MiB or more straight back.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void DropFilePipeline::startWorkers() {
    // The Unicode test binds its system function at its first call: make sure that happened on this thread.
    (void)isTextUnicode("");
    try {
        for (int i = 0; i < workers_; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: whatever started works, or the caller's thread does it all.
    }
    workers_ = 1;
}

DropFilePipeline::~DropFilePipeline() {
    dropWaiting();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void DropFilePipeline::add(std::unique_ptr<WalkItem> item) {
    WalkItem* raw = item.get();
    raw->sequence = added_++;
    // A note, or a drop file that is no regular file and was judged already, has nothing left to do.
    if (!raw->dropFile || !raw->folder) {
        raw->done = true;
    } else if (threads_.empty()) {
        // Before the workers start, a save waits for its own sync: it is the first one of the run.
        raw->outcome = rewrite(*raw, keys_, options_, record_, inlineBuffers_, budget_, false);
        raw->done = true;
        // Workers pay only where files are saved, each save waiting in the kernel: the first one starts them.
        // Reading alone, one thread is as fast and spares their hand-overs.
        if (raw->outcome.changed && workers_ > 1) startWorkers();
    }
    // Once queued, the item is a worker's to change: whether it was is decided here, under the lock.
    const bool queue = !raw->done;
    {
        std::lock_guard lock(mutex_);
        if (queue) {
            waiting_.push_back(raw);
            ++inProgress_;
        }
        inOrder_.push_back(std::move(item));
    }
    if (queue) started_.notify_one();
}

std::unique_ptr<WalkItem> DropFilePipeline::next(bool wait) {
    std::unique_lock lock(mutex_);
    const std::uint64_t takenBefore = takenBack_;
    std::unique_ptr<WalkItem> item;
    for (;;) {
        while (!inOrder_.empty() && inOrder_.front()->dropped) {
            inOrder_.pop_front();
            ++takenBack_;
        }
        if (inOrder_.empty()) break;
        if (inOrder_.front()->done) {
            item = std::move(inOrder_.front());
            inOrder_.pop_front();
            ++takenBack_;
            break;
        }
        if (!wait) break;
        finished_.wait(lock);
    }
    // Held-back saves that were too far ahead may start now.
    if (takenBack_ != takenBefore && !saving_.empty()) started_.notify_all();
    return item;
}

bool DropFilePipeline::full() const {
    std::lock_guard lock(mutex_);
    // With a record, a batch being kept while the one before it is saved.
    const bool batches = record_ && !options_.dryRun;
    return inProgress_ >= (batches ? std::max(limit_, 2 * batchLimit_ + limit_) : limit_);
}

void DropFilePipeline::dropWaiting() {
    std::lock_guard lock(mutex_);
    for (WalkItem* item : waiting_) {
        item->dropped = true;
        --inProgress_;
    }
    waiting_.clear();
    // Kept, and perhaps synced, but not being saved: their files are untouched, so they go back out of the record
    // as if never started, and so does the batch being synced when its sync ends.
    stopping_ = true;
    for (WalkItem* item : awaiting_)
        withdraw(item);
    awaiting_.clear();
    awaitingBytes_ = 0;
    for (WalkItem* item : saving_)
        withdraw(item);
    saving_.clear();
}

void DropFilePipeline::withdraw(WalkItem* item) {
    record_->withdraw(item->outcome.pending->entry);
    item->dropped = true;
    --inProgress_;
}

void DropFilePipeline::finish(WalkItem* item) {
    item->done = true;
    --inProgress_;
    finished_.notify_all();
}

bool DropFilePipeline::batchFull() const {
    return awaiting_.size() >= batchLimit_ || awaitingBytes_ >= kSaveBatchBytes;
}

void DropFilePipeline::work() {
    DropFileBuffers buffers;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = std::find_if(saving_.begin(), saving_.end(),
                                        [this](const WalkItem* item) { return item->sequence < takenBack_ + limit_; });
        if (ready != saving_.end()) {
            // Synced saves first: the walk waits for the oldest of them.
            WalkItem* item = *ready;
            saving_.erase(ready);
            lock.unlock();
            finishDropFile(
                {*item->folder, item->name, item->folders, item->path, item->root.get(), item->folderIdentity},
                item->outcome, *record_, item->recorded);
            lock.lock();
            finish(item);
        } else if (!waiting_.empty() && !batchFull()) {
            WalkItem* item = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            item->outcome = rewrite(*item, keys_, options_, record_, buffers, budget_, record_ != nullptr);
            lock.lock();
            if (item->outcome.pending) {
                awaitingBytes_ += item->outcome.pending->bytes.size();
                awaiting_.push_back(item);
            } else {
                finish(item);
            }
        } else if (!awaiting_.empty() && !syncing_) {
            // A full batch, or no file waits to be started: one sync for every file kept so far.
            std::vector<WalkItem*> batch;
            batch.swap(awaiting_);
            awaitingBytes_ = 0;
            std::uint64_t ticket = 0;
            for (const WalkItem* item : batch)
                ticket = std::max(ticket, item->outcome.pending->ticket);
            syncing_ = true;
            lock.unlock();
            const bool recorded = record_->onDisk(ticket);
            lock.lock();
            syncing_ = false;
            batchLimit_ = std::min(2 * batchLimit_, kSaveBatch);
            for (WalkItem* item : batch) {
                item->recorded = recorded;
                if (stopping_) {
                    withdraw(item);
                } else {
                    saving_.push_back(item);
                }
            }
            finished_.notify_all();
            started_.notify_all();
        } else if (ending_ && waiting_.empty() && awaiting_.empty() && saving_.empty() && !syncing_) {
            return;
        } else {
            started_.wait(lock);
        }
    }
}
