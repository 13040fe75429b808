#include "support/test_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace quorix::test {

::testing::AssertionResult Near(double actual, double expected, double relTol, double absTol) {
  const double diff = std::fabs(actual - expected);
  const double tol = std::max(relTol * std::fabs(expected), absTol);
  if (diff <= tol || (std::isnan(actual) && std::isnan(expected)) ||
      (std::isinf(actual) && actual == expected))
    return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(17);
  s << "actual " << actual << " differs from expected " << expected << " by " << diff << " (allowed " << tol
    << ": rel " << relTol << ", abs " << absTol << ")";
  return ::testing::AssertionFailure() << s.str();
}

std::optional<std::filesystem::path> DataDir() {
  std::filesystem::path p;
  if (const char* env = std::getenv("QUORIX_DATA_DIR"); env && *env)
    p = env;
  else
    p = QUORIX_DEFAULT_DATA_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(p, ec)) return std::nullopt;
  return p;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("quorix-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void HomeEnvironment::SetUp() {
  dir_ = std::make_unique<TempDir>();
  setenv("QUORIX_HOME", dir_->path().c_str(), 1);
}

void HomeEnvironment::TearDown() { dir_.reset(); }

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + p.string());
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quorix::test
