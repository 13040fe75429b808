#pragma once
// A progress face for tests: keeps every title, text and bar position it was shown, on a clock
// the test moves by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "infra/progress.h"

namespace quorix {

class TRecordingProgress : public TProgress {
 public:
  explicit TRecordingProgress(std::string_view title = {}, double max = 1, bool showCancel = false)
      : TProgress(title, max, showCancel, [this] { return nowMs_; }) {}

  void Advance(int64_t ms) { nowMs_ += ms; }

  std::vector<std::string> Titles;
  std::vector<std::string> Texts;
  std::vector<int32_t> Bars;
  int CancelResets = 0;

 protected:
  void ShowTitle(const std::string& title) override { Titles.push_back(title); }
  void ShowText(const std::string& text) override { Texts.push_back(text); }
  void ShowBar(int32_t barPosition) override { Bars.push_back(barPosition); }
  void ResetCancelButton() override { ++CancelResets; }

 private:
  int64_t nowMs_ = 1000;
};

}  // namespace quorix
