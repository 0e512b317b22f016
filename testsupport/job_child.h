#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clean/job.h"

// Test helpers for jobs that may fail, hang or be killed: the job runs in a forked child that reports what
// it tells to the parent as it happens.

struct ChildJob {
    int status = -1;                             // the child's wait status
    bool timedOut = false;                       // the child was killed at the deadline
    // What the child told, as far as it got: "counted(M)" after the counting pass, "progress(N / M)" per file
    // taken back, then "finished(N / M)" and
    // "message(<the final message>)"; or "problem(<message>)" when it did not run.
    std::vector<std::string> calls;
    int files = 0;  // progress calls among them
    std::set<std::string> leftAlone;             // paths (UTF-8) of the files the job's result left as they were
    std::map<std::string, std::string> reasons;  // the same paths → why, as leftAloneText says it (UTF-8)
};

struct ChildJobOptions {
    std::function<void()> prepare;  // runs in the child before the job: limits, signal dispositions
    void (*onProgress)() = nullptr;  // runs in the child after the count and each progress, once reported
    int killAfterFiles = -1;         // SIGKILL once this many progress calls were reported (never when negative)
    int workers = 0;                 // as JobOptions::workers: 1 when a hook must come between two files
    bool keepRecord = false;        // as JobOptions::keepRecord: for a later undo
    std::chrono::seconds deadline{120};
};

// Runs the job over `directory` with `items` (both GBK, as typed) in a child process and waits for its end.
ChildJob runJobInChild(const std::string& directory, const std::string& items, const ChildJobOptions& options = {});

// Every entry below `root`, by relative path: a file's bytes, or "<dir>", "<fifo>", "<socket>", "<link → target>".
// Symbolic links are not followed.
std::map<std::string, std::string> snapshotTree(const std::string& root);

// The paths (UTF-8) of the files a job left as they were.
std::set<std::string> leftAlonePaths(const JobResult& result);
