#pragma once
// Pages of recording canvases for the report tests: every page keeps the draw calls made on it.

#include <memory>
#include <string>
#include <vector>

#include "report/table_engine.h"
#include "testkit/recording_canvas.h"

namespace quorix::test {

class RecordingPages : public TPageTarget {
 public:
  RecordingPages(double width, double height, double dpi) : w_(width), h_(height), dpi_(dpi) {}
  double PageWidth() const override { return w_; }
  double PageHeight() const override { return h_; }
  TCanvas& FirstPage() override {
    pages_.clear();
    return NextPage();
  }
  TCanvas& NextPage() override {
    pages_.push_back(std::make_unique<TRecordingCanvas>(w_, h_, dpi_));
    return *pages_.back();
  }
  int32_t PageCount() const override { return int32_t(pages_.size()); }
  const TRecordingCanvas& Page(size_t i) const { return *pages_[i]; }

  // Every text of every page, in order.
  std::vector<std::string> AllTexts() const {
    std::vector<std::string> out;
    for (const auto& p : pages_)
      for (const auto& t : p->Texts()) out.push_back(t);
    return out;
  }

 private:
  double w_, h_, dpi_;
  std::vector<std::unique_ptr<TRecordingCanvas>> pages_;
};

}  // namespace quorix::test
