#pragma once
// Small plate folders for the plate tests: well files written byte by byte as FCS 3.1 with
// 32-bit float data, a value per event and parameter given by a function of (well, event,
// parameter) so every value can be checked after loading.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fcs_fixture.h"
#include "support/test_support.h"

namespace quorix::test {

struct WellPar {
  std::string name;     // $PnN
  std::string stain;    // $PnS (none when empty)
  std::string display;  // $PnDISPLAY (none when empty)
};

using ValueFn = std::function<float(int32_t event, int32_t par)>;

inline std::string WellFcs(const std::vector<WellPar>& pars, int32_t events, const ValueFn& value,
                           const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::vector<FcsPar> p;
  for (const auto& w : pars) p.push_back({w.name, "32", "262144", "0,0"});
  FcsFixture f;
  f.keywords = ListModeKeywords("F", "1,2,3,4", p, events);
  for (size_t i = 0; i < pars.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    if (!pars[i].stain.empty()) f.keywords.emplace_back("$P" + n + "S", pars[i].stain);
    if (!pars[i].display.empty()) f.keywords.emplace_back("$P" + n + "DISPLAY", pars[i].display);
  }
  for (const auto& kv : extra) f.keywords.push_back(kv);
  Bytes data;
  for (int32_t e = 0; e < events; ++e)
    for (int32_t k = 0; k < static_cast<int32_t>(pars.size()); ++k) data.F32(value(e, k));
  f.data = data.str();
  return BuildFcs(f);
}

// The value pattern of most tests: well number * 1000 + event * 10 + parameter.
inline ValueFn WellPattern(int32_t well) {
  return [well](int32_t e, int32_t k) { return static_cast<float>(well * 1000 + e * 10 + k); };
}

inline const std::vector<WellPar>& TwoPars() {
  static const std::vector<WellPar> pars = {{"FSC-A", "", ""}, {"DAPI-A", "DNA", ""}};
  return pars;
}

// Any file of a plate folder, its folders created.
inline void WriteText(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  WriteFile(file, text);
}

inline void WriteWell(const std::filesystem::path& file, int32_t events, const ValueFn& value,
                      const std::vector<WellPar>& pars = TwoPars(),
                      const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::filesystem::create_directories(file.parent_path());
  WriteFile(file, WellFcs(pars, events, value, extra));
}

}  // namespace quorix::test
