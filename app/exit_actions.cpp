#include "app/exit_actions.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<void (*)()>& exitActions() {
    static std::vector<void (*)()> actions;
    return actions;
}

}  // namespace

void addExitAction(void (*action)()) {
    auto& actions = exitActions();
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
}

void runExitActions() {
    // Taken out first: whatever an action does to the list, no action runs twice.
    const std::vector<void (*)()> actions = std::move(exitActions());
    exitActions().clear();
    for (auto action : actions)
        action();
}
