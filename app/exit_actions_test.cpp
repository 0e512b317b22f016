/*
 * Checks that exit actions run once each in the order added, that a repeated add is ignored, and
 * that a second run finds nothing.
 */
#include "app/exit_actions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each action appends its name here, so the string shows both the order and any repeat.
std::string ran;
void first() {
    ran += "first;";
}
void second() {
    ran += "second;";
}

}  // namespace

TEST(ExitActions, RunOnceEachInTheOrderAdded) {
    ran.clear();
    addExitAction(first);
    addExitAction(second);
    addExitAction(first);  // already there: changes nothing
    runExitActions();
    EXPECT_EQ(ran, "first;second;");
    runExitActions();
    EXPECT_EQ(ran, "first;second;") << "a second run must run nothing";
}
