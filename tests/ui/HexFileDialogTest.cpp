// The "..." buttons of god mode open Qt's own file dialog: it starts from
// the edit box's text and offers the HEX filter; what the user picks fills
// the box, which then has the focus with its text selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "tests/support/QtRig.h"
#include "wizard/ControlIds.h"
#include "wizard/WizardFlags.h"

namespace qen::test {
namespace {

// What the answering callback found in the file dialog before it answered. The tests read it only
// after Click returns, because the callback runs inside the dialog's own modal loop.
struct Seen {
  bool opened = false;
  QStringList filters;
  QString directory;
  QStringList selected;
};

// Answers the file dialog once it is up: picks pick (empty: cancels).
void AnswerFileDialog(Seen& seen, const QString& pick) {
  // A zero timeout fires on the next event loop pass, which is the modal loop the file dialog runs
  // once the "..." button opens it. seen is captured by reference, so it must outlive that click.
  QTimer::singleShot(0, [&seen, pick] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // With no file dialog modal, nothing is recorded and opened stays false.
    if (dialog == nullptr) return;  // the test fails on opened
    seen.opened = true;
    seen.filters = dialog->nameFilters();
    seen.directory = dialog->directory().absolutePath();
    seen.selected = dialog->selectedFiles();
    if (pick.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(pick);
      static_cast<QDialog*>(dialog)->accept();  // public there
    }
  });
}

class HexFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test's name make the folder name, so two tests, or runs with
    // different seeds, never share files.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("qen-hexdialog-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    for (const char* name : {"old.hex", "new.hex"}) {
      // Both files exist, so the dialog can start from the first and select the second.
      std::ofstream(folder_ / name) << ":00000001FF\n";
    }
    // God mode shows the AVR and VFD boxes together with their "..." buttons.
    rig_.Start(flags::kGodMode | flags::kStatus);
    rig_.window.show();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(rig_.window.Surface().Widget(id)); }
  void Click(int id) { static_cast<QPushButton*>(rig_.window.Surface().Widget(id))->click(); }
  std::string File(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
  WindowRig rig_;
};

TEST_F(HexFileDialog, DotsOpenItFromTheBoxAndThePickFillsTheBox) {
  rig_.window.Surface().SetText(ctl::kVfdFile, File("old.hex"));
  Seen seen;
  AnswerFileDialog(seen, QString::fromStdString(File("new.hex")));
  Click(ctl::kBrowseVfd);

  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.filters, QStringList{QStringLiteral("Hex Files (*.hex)")});
  // The dialog opens in the folder of the path already in the box and preselects that file.
  EXPECT_EQ(seen.directory.toStdString(), folder_.string());
  EXPECT_EQ(seen.selected, QStringList{QString::fromStdString(File("old.hex"))});
  QLineEdit* edit = Edit(ctl::kVfdFile);
  EXPECT_EQ(edit->text().toStdString(), File("new.hex"));
  // The pick also reaches the dialog's stored VFD path, while the AVR path stays empty: only the
  // browsed box changes.
  EXPECT_EQ(rig_.dialog->Advanced().VfdFilePath(), File("new.hex"));
  EXPECT_TRUE(rig_.dialog->Advanced().AvrFilePath().empty());
  EXPECT_EQ(rig_.window.focusWidget(), edit);
  EXPECT_EQ(edit->selectedText(), edit->text());
}

TEST_F(HexFileDialog, CancelledTheTypedPathCountsAndTheBoxHasTheFocus) {
  rig_.window.Surface().SetText(ctl::kAvrFile, File("old.hex"));
  Seen seen;
  AnswerFileDialog(seen, QString());
  Click(ctl::kBrowseAvr);

  ASSERT_TRUE(seen.opened);
  QLineEdit* edit = Edit(ctl::kAvrFile);
  // The dialog is cancelled, so the box keeps the typed path and that path is still what the
  // dialog reads as the AVR file.
  EXPECT_EQ(edit->text().toStdString(), File("old.hex"));
  EXPECT_EQ(rig_.dialog->Advanced().AvrFilePath(), File("old.hex"));
  EXPECT_EQ(rig_.window.focusWidget(), edit);
  EXPECT_EQ(edit->selectedText(), edit->text());
}

}  // namespace
}  // namespace qen::test
