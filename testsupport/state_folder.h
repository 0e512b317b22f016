#pragma once

#include <string>

// Points the state directory (where run records go) at `path` for as long as it lives, then back where it was.
class StateFolder {
public:
    explicit StateFolder(const std::string& path);
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};
