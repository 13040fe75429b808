#pragma once
// Descriptions of the parameters of a loaded plate and the cell-cycle peaks kept per parameter.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

class TParDescriptor {
 public:
  std::string pname;  // trimmed $PnN
  std::string sname;  // trimmed $PnS
  bool log = false;   // still carries a log-amplifier decade count
  bool barcode = false;
  double decade = 0;      // first $PnE number after conversion
  double base = 0;        // second $PnE number
  double resolution = 0;  // $PnR
  double Threshold1 = 0;
  double Threshold2 = 0;
  double Threshold3 = 0;

  // pname, plus "_" + sname when sname is non-empty and differs; only sname when pname is empty.
  std::string DisplayName() const;
  // "a / b": the trimmed parts before and after the first "/" (text without "/" sets pname only).
  void SetText(std::string_view text);

 private:
  int32_t fDatabaseId = 0;
  std::string fSuffix;
  bool fEnabled = false;
};

// A cell-cycle peak of one parameter, kept in linear units.
struct TCellCyclePeak {
  std::string Title;
  double Left = 0;
  double Right = 0;
  int32_t Kind = 0;
};

}  // namespace quorix
