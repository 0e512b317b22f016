#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Test helpers for trees that another account may write: that account (nobody) changes the tree while the
// job, running as root, works on it.

// The account of the intruder: someone who may write the tree and nothing outside it.
constexpr unsigned kNobody = 65534;

// True when the tests may act as root and as nobody (they need root).
bool canSwitchUsers();

// Makes the calling process nobody for good (for a child); false when it cannot.
bool becomeNobody();

// Gives `path` and everything below it to nobody, so that nobody may change it.
void giveToNobody(const std::string& path);

// Runs `act` in a child process that has become nobody, and waits for it. False when `act` gave false or
// the child could not become nobody.
bool asNobody(const std::function<bool()>& act);

// A process of nobody that changes the tree the moment the job touches `path`: it watches `path` with inotify
// for `events` (IN_OPEN, say) and runs `act` at the `nth` such event. Ready to watch once constructed.
class Intruder {
public:
    Intruder(const std::string& path, std::uint32_t events, int nth, std::function<bool()> act);
    ~Intruder();
    Intruder(const Intruder&) = delete;
    Intruder& operator=(const Intruder&) = delete;

    // Waits (a few seconds at most) for the intruder to finish; true when it acted and `act` succeeded.
    bool acted();

private:
    int pid_ = -1;
    int report_ = -1;
    bool finished_ = false;
    bool acted_ = false;
};
