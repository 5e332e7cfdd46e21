// The "Frame" setting as the settings dialog reads and stores it, and the
// dialog export's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/configs.h"
#include "host/susies.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sysutils.h"
#include "support/testing.h"

namespace vesk {
namespace {

class Config : public ::testing::Test {
 protected:
  // Natively, each test gets its own settings file through VESK_CONFIG_FILE; on Windows settings_
  // stays empty. The hook records each message box instead of showing it.
  void SetUp() override {
#ifndef _WIN32
    settings_ = test::MakeTempDir("configs") + "settings.ini";
    SetEnv("VESK_CONFIG_FILE", settings_);
#endif
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t flags) {
      boxes_.push_back({text, caption, flags});
    });
  }
  void TearDown() override {
    // The hook is cleared, and Frame is reset to 1 so the next test starts from the middle choice.
    SetMessageBoxHook({});
    WriteSettingInt("Susie", "Frame", 1);
  }
  struct Box {
    std::string text, caption;
    uint32_t flags;
  };
  std::string settings_;
  std::vector<Box> boxes_;
};

TEST_F(Config, OkStoresTheShownChoiceAndCancelKeepsTheStoredOne) {
  WriteSettingInt("Susie", "Frame", 2);
  TFormConfig form;
  form.FormCreate();
  EXPECT_EQ(form.ItemIndex(), 2);

  form.SetItemIndex(0);
  // Closing without OK leaves the stored 2 even though the shown choice is now 0.
  form.FormClose(false);
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 2);

  form.FormClose(true);
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 0);

  // Unchanged choices are stored too: a stored 5 becomes an explicit 5.
  WriteSettingInt("Susie", "Frame", 5);
  TFormConfig again;
  again.FormCreate();
  EXPECT_EQ(again.ItemIndex(), 5);
  again.FormClose(true);
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 5);
}

#ifndef _WIN32
TEST_F(Config, MissingOrNonNumericSettingShowsTheMiddleFrame) {
  // An empty file, a non-numeric value, a setting in another section and an empty value all fall
  // back to choice 1.
  for (const char* contents : {"", "[Susie]\nFrame=abc\n", "[Other]\nFrame=2\n", "[Susie]\nFrame=\n"}) {
    test::WriteFile(settings_, contents);
    TFormConfig form;
    form.FormCreate();
    EXPECT_EQ(form.ItemIndex(), 1) << contents;
  }
}
#endif

TEST_F(Config, DialogExportAnswers) {
  // Function 0 shows a single information box and returns 0.
  EXPECT_EQ(SusieConfigurationDlg(nullptr, 0), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Info");
  EXPECT_EQ(boxes_[0].flags, MB_ICONINFORMATION_);
  EXPECT_EQ(boxes_[0].text.rfind("VeskPadoro Format for Susie", 0), 0u);

  // Other function numbers return -1 and show no box, as the unchanged count confirms.
  for (int fnc : {2, 3, -1}) EXPECT_EQ(SusieConfigurationDlg(nullptr, fnc), -1) << fnc;
  EXPECT_EQ(boxes_.size(), 1u);

  WriteSettingInt("Susie", "Frame", 2);
#ifdef _WIN32
  // A headless run closes the dialog as Cancel: shown, nothing stored.
  SetEnv("VESK_HEADLESS", "1");
  EXPECT_EQ(SusieConfigurationDlg(nullptr, 1), 0);
#else
  EXPECT_EQ(SusieConfigurationDlg(nullptr, 1), -1);  // no dialog natively
#endif
  // Either way the stored choice stays 2.
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 2);
}

}  // namespace
}  // namespace vesk
