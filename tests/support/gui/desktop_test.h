#pragma once
// The base of the desktop program's window tests: a per-user folder of the test's own
// (QUORIX_HOME) with its settings file, a work queue that shows no progress window, a clean error
// list, and questions answered with `answer_` and noted in `questions_`. A derived fixture
// destroys its windows before calling TearDown (they hold work of the queue).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "infra/error_list.h"
#include "infra/gui/message_face.h"
#include "infra/gui/work_queue.h"
#include "infra/ini_file.h"
#include "support/test_support.h"

namespace quorix::test {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    setenv("QUORIX_HOME", home_->path().c_str(), 1);
    settings_ = std::make_unique<TIniFile>(home_->path() / "quorix.ini");
    queue_ = std::make_unique<TWorkQueue>();
    queue_->SetProgressDelay(-1);
    TErrorList::TakeAll();
    TakeShownMessages();
    SetAnswerHandler([this](const std::string& q) {
      questions_.push_back(q);
      return answer_;
    });
  }
  void TearDown() override {
    SetAnswerHandler(nullptr);
    queue_.reset();
    TErrorList::TakeAll();
    TakeShownMessages();
  }

  std::unique_ptr<TempDir> home_;
  std::unique_ptr<TIniFile> settings_;
  std::unique_ptr<TWorkQueue> queue_;
  std::vector<std::string> questions_;
  bool answer_ = true;
};

}  // namespace quorix::test
