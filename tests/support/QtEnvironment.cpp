// One application object for all the window tests, deleted after the last
// one so that Qt releases what it holds (fonts included) before exit.
#include <gtest/gtest.h>

#include "tests/support/QtRig.h"

namespace qen::test {
namespace {

QApplication* app = nullptr;

class QtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete app;
    app = nullptr;
  }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication* QtApp() {
  static int argc = 1;
  static char name[] = "qen-tests";
  static char* argv[] = {name, nullptr};
  if (app == nullptr) app = new QApplication(argc, argv);
  return app;
}

}  // namespace qen::test
