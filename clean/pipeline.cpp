#include "clean/pipeline.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "sys/unicode_text.h"

namespace {

// Measured on the benchmark's trees (two shared cores, ext4): the saves mostly wait in the kernel, and 16 workers
// overlap those waits best (all-change tree: 1.17 s with 4, 1.04 s with 8, 0.95 s with 16, 0.93 s with 32; a
// tree that changes nowhere costs the same with 1 worker as with 32).
constexpr int kMeasuredWorkers = 16;
constexpr int kMostWorkers = 64;

DropFileOutcome rewrite(WalkItem& item, const ItemLookup& keys, const JobOptions& options, RunRecord* record,
                        DropFileBuffers& buffers) {
    try {
        return rewriteDropFile({*item.folder, item.name, item.folders, item.root.get()}, keys, options, record,
                               buffers);
    } catch (const std::exception&) {
        // Nothing was replaced: a failure before the rename leaves the file as it was.
        DropFileOutcome outcome;
        outcome.leftAlone = true;
        outcome.reason = LeftAloneReason::notLoaded;
        return outcome;
    }
}

}  // namespace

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
      workers_(options.dryRun ? 1 : workers) {}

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
    // A note, or a drop file that is no regular file and was judged already, has nothing left to do.
    if (!raw->dropFile || !raw->folder) {
        raw->done = true;
    } else if (threads_.empty()) {
        raw->outcome = rewrite(*raw, keys_, options_, record_, inlineBuffers_);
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
    for (;;) {
        while (!inOrder_.empty() && inOrder_.front()->dropped)
            inOrder_.pop_front();
        if (inOrder_.empty()) return nullptr;
        if (inOrder_.front()->done) break;
        if (!wait) return nullptr;
        finished_.wait(lock);
    }
    std::unique_ptr<WalkItem> item = std::move(inOrder_.front());
    inOrder_.pop_front();
    return item;
}

bool DropFilePipeline::full() const {
    std::lock_guard lock(mutex_);
    return inProgress_ >= limit_;
}

void DropFilePipeline::dropWaiting() {
    std::lock_guard lock(mutex_);
    for (WalkItem* item : waiting_) {
        item->dropped = true;
        --inProgress_;
    }
    waiting_.clear();
}

void DropFilePipeline::work() {
    DropFileBuffers buffers;
    std::unique_lock lock(mutex_);
    for (;;) {
        started_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        WalkItem* item = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        item->outcome = rewrite(*item, keys_, options_, record_, buffers);
        lock.lock();
        item->done = true;
        --inProgress_;
        finished_.notify_all();
    }
}
