/*
 * Tests how StatusLog fills the status pane of an in-memory wizard surface. Each ShowStatus
 * appends a line, lines are joined with CR LF, and the pane scrolls so the newest three lines stay
 * in view. ClearStatus empties the log text while the pane keeps its old text until the next line,
 * and a surface without the pane gets nothing.
 */
#include <gtest/gtest.h>

#include "platform/MemorySurface.h"
#include "services/StatusLog.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

TEST(StatusLog, LinesAreJoinedWithCrLfAndTheLastThreeShown) {
  MemorySurface surface{WizardTemplate()};
  StatusLog status(surface, ctl::kStatusPane, nullptr, false);
  status.ShowStatus("one");
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "one");
  EXPECT_EQ(surface.FirstVisibleLine(ctl::kStatusPane), 0);
  status.ShowStatus("two");
  status.ShowStatus("three");
  EXPECT_EQ(surface.FirstVisibleLine(ctl::kStatusPane), 0);  // three lines fit
  status.ShowStatus("four");
  status.ShowStatus("five");
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "one\r\ntwo\r\nthree\r\nfour\r\nfive");
  // With five lines the first visible one is index 2, five minus three, so three, four and five
  // are shown.
  EXPECT_EQ(surface.FirstVisibleLine(ctl::kStatusPane), 2);  // line n - 3 on top
}

TEST(StatusLog, ClearStatusEmptiesTheTextButNotThePaneUntilTheNextLine) {
  MemorySurface surface{WizardTemplate()};
  StatusLog status(surface, ctl::kStatusPane, nullptr, false);
  status.ShowStatus("old");
  status.ClearStatus();
  EXPECT_EQ(status.StatusText(), "");
  // The pane is untouched by ClearStatus; the next ShowStatus replaces its text outright.
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "old");
  status.ShowStatus("new");
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "new");  // no leading separator
}

// The surface has only the instructions control, so neither LogMessage nor ShowStatus reaches a
// pane and StatusText stays empty.
TEST(StatusLog, WindowWithoutAStatusPaneShowsNothing) {
  MemorySurface surface({ctl::kInstructions});
  StatusLog status(surface, ctl::kStatusPane, nullptr, false);
  status.LogMessage("line\n");
  status.ShowStatus("x");
  EXPECT_EQ(status.StatusText(), "");
  EXPECT_FALSE(surface.HasControl(ctl::kStatusPane));
}

}  // namespace
}  // namespace qen
