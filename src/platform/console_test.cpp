#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

// The window is held only when the tool is alone in a console that its
// standard input reads from and that shows a window: started from the
// desktop or by a drop.
TEST(ShouldWaitForEnter, OnlyForAWindowOpenedForTheToolAlone) {
  struct Case {
    ConsoleFacts facts;
    bool wait;
  };
  for (const Case& c : std::vector<Case>{
           {{1, true, true}, true},     // double-clicked, or files dropped onto it
           {{2, true, true}, false},    // run from a terminal
           {{1, false, true}, false},   // input from a pipe or a file
           {{1, true, false}, false},   // a console without a window: hidden start
           {{0, false, false}, false},  // no console at all: a service, CI
           {{0, true, true}, false},
       }) {
    EXPECT_EQ(should_wait_for_enter(c.facts), c.wait)
        << c.facts.processes_attached << " " << c.facts.input_is_console << " "
        << c.facts.window_visible;
  }
}

}  // namespace
