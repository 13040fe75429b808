#pragma once
// Helpers shared by all test executables: the one tolerance helper for floating comparisons,
// the shared data folder with a clear skip when it is absent, byte fixtures and scratch folders.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::test {

// |actual - expected| <= max(relTol * |expected|, absTol). Use it as EXPECT_TRUE(Near(a, b, 1e-9)).
::testing::AssertionResult Near(double actual, double expected, double relTol, double absTol = 0.0);

// The shared data folder (FCS corpus, NIST reference problems): $QUORIX_DATA_DIR, else the folder
// beside the checkout. Empty when it does not exist.
std::optional<std::filesystem::path> DataDir();

// A fresh empty folder under the system's temporary folder, removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points the per-user folder (settings, default legend table, the daily log) at a scratch folder
// for the whole test run; register it with ::testing::AddGlobalTestEnvironment.
class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<TempDir> dir_;
};

// Builds byte fixtures: text, integers of any width and byte order, IEEE values.
class Bytes {
 public:
  Bytes& Text(std::string_view s) {
    data_.append(s);
    return *this;
  }
  Bytes& U8(uint8_t v) {
    data_ += static_cast<char>(v);
    return *this;
  }
  // `width` bytes of v, least significant first unless bigEndian.
  Bytes& UInt(uint64_t v, int width, bool bigEndian = false) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (bigEndian ? width - 1 - i : i);
      data_ += static_cast<char>((v >> shift) & 0xFF);
    }
    return *this;
  }
  Bytes& F32(float v, bool bigEndian = false) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return UInt(u, 4, bigEndian);
  }
  Bytes& F64(double v, bool bigEndian = false) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return UInt(u, 8, bigEndian);
  }
  Bytes& Append(std::string_view raw) { return Text(raw); }
  size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

void WriteFile(const std::filesystem::path& p, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& p);

}  // namespace quorix::test

// Skips the current test with a clear message when the shared data folder (or a subfolder of it)
// is absent, so a fresh clone without the corpus still passes.
#define QUORIX_REQUIRE_DATA(var, sub)                                               \
  std::filesystem::path var;                                                        \
  do {                                                                              \
    auto quorix_dd_ = ::quorix::test::DataDir();                                    \
    if (!quorix_dd_ || !std::filesystem::exists(*quorix_dd_ / (sub)))               \
      GTEST_SKIP() << "shared data folder '" << (sub)                               \
                   << "' not found (set QUORIX_DATA_DIR to the folder holding it)"; \
    var = *quorix_dd_ / (sub);                                                      \
  } while (0)
