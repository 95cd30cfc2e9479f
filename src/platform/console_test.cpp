#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

// The window is held only when the tool is alone in a console that its
// standard input reads from: started from the desktop or by a drop.
TEST(ShouldWaitForEnter, OnlyForAWindowOpenedForTheToolAlone) {
  struct Case {
    ConsoleFacts facts;
    bool wait;
  };
  for (const Case& c : std::vector<Case>{
           {{1, true}, true},    // double-clicked, or files dropped onto it
           {{2, true}, false},   // run from a terminal
           {{1, false}, false},  // input from a pipe or a file
           {{0, false}, false},  // no console at all: a service, CI
           {{0, true}, false},
       }) {
    EXPECT_EQ(should_wait_for_enter(c.facts), c.wait)
        << c.facts.processes_attached << " " << c.facts.input_is_console;
  }
}

}  // namespace
