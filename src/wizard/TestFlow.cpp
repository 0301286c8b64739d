#include "wizard/TestFlow.h"

#include "wizard/UpgradeDialog.h"

namespace qen {

void TestFlow::OnTest() {
  // The older flow comes with the advanced-panel work; until then "Test"
  // does nothing.
}

}  // namespace qen
