#include "infra/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "infra/atomic_file.h"
#include "infra/text_utils.h"

namespace quorix {

namespace {

// Names and values as they can stand in the file: line breaks would start a line of their own,
// and bytes that are not UTF-8 would make the whole file read as Windows-1252 next time.
std::string Storable(std::string_view s) {
  std::string out = IsValidUtf8(s) ? std::string(s) : DecodeAnsi(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Names are compared trimmed and storable, as they are stored.
std::string NormName(std::string_view s) { return Trim(Storable(s)); }

bool IsHeader(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Integer text of an ini value: decimal, or "$hex" / "0xhex" with up to 8 digits.
int32_t ParseIniInteger(std::string_view text, int32_t def) {
  std::string_view s = TrimView(text);
  std::string_view hex;
  bool isHex = false;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = s.substr(2);
    isHex = true;
  } else if (!s.empty() && s[0] == '$') {
    hex = s.substr(1);
    isHex = true;
  }
  if (!isHex) return ParseInt32(s).value_or(def);
  if (hex.empty() || hex.size() > 8) return def;
  uint32_t v = 0;
  for (char c : hex) {
    const int d = HexDigit(c);
    if (d < 0) return def;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIniDocument

TIniDocument TIniDocument::Parse(std::string_view bytes) {
  TIniDocument doc;
  const std::string decoded = DecodeTextFile(bytes);
  // A second byte-order mark would survive one decoding and the file would change on every write.
  std::string_view text = decoded;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TSection* current = nullptr;
  for (std::string_view line : SplitLines(text)) {
    const std::string_view t = TrimView(line);
    if (IsHeader(t)) {
      const std::string name = Trim(t.substr(1, t.size() - 2));
      current = doc.FindSection(name);
      if (!current) {
        doc.sections_.push_back(TSection{name, std::string(line), {}});
        current = &doc.sections_.back();
      }
      continue;
    }
    (current ? current->lines : doc.preamble_).push_back(MakeLine(std::string(line)));
  }
  return doc;
}

TIniDocument::TLine TIniDocument::MakeLine(std::string raw) {
  TLine l;
  const std::string_view t = TrimView(raw);
  const size_t eq = t.find('=');
  if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
    l.key = Trim(t.substr(0, eq));
    l.value = Trim(t.substr(eq + 1));
    l.isKey = !l.key.empty();
  }
  l.raw = std::move(raw);
  return l;
}

std::string TIniDocument::Serialize() const {
  std::string out;
  for (const auto& l : preamble_) out.append(l.raw).append("\r\n");
  for (const auto& s : sections_) {
    out.append(s.header).append("\r\n");
    for (const auto& l : s.lines) out.append(l.raw).append("\r\n");
  }
  return out;
}

TIniDocument::TSection* TIniDocument::FindSection(std::string_view name) {
  for (auto& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const TIniDocument::TSection* TIniDocument::FindSection(std::string_view name) const {
  for (const auto& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::string> TIniDocument::Find(std::string_view section, std::string_view ident) const {
  const TSection* s = FindSection(NormName(section));
  if (!s) return std::nullopt;
  const std::string key = NormName(ident);
  for (const auto& l : s->lines)
    if (l.isKey && SameText(l.key, key)) return l.value;
  return std::nullopt;
}

bool TIniDocument::SectionExists(std::string_view section) const {
  const TSection* s = FindSection(NormName(section));
  return s && std::any_of(s->lines.begin(), s->lines.end(), [](const TLine& l) { return l.isKey; });
}

std::vector<std::string> TIniDocument::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  const TSection* s = FindSection(NormName(section));
  if (!s) return keys;
  for (const auto& l : s->lines) {
    if (!l.isKey) continue;
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameText(k, l.key); }))
      keys.push_back(l.key);
  }
  return keys;
}

std::vector<std::string> TIniDocument::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniDocument::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> out;
  for (const auto& key : ReadSection(section)) out.push_back(key + "=" + Find(section, key).value_or(""));
  return out;
}

bool TIniDocument::Write(std::string_view section, std::string_view ident, std::string_view value) {
  const std::string name = NormName(section);
  std::string raw = NormName(ident) + "=" + Storable(value);
  if (IsHeader(TrimView(raw))) return false;
  TLine line = MakeLine(std::move(raw));
  if (!line.isKey) return false;
  const std::string key = line.key;

  TSection* s = FindSection(name);
  if (!s) {
    sections_.push_back(TSection{name, "[" + name + "]", {}});
    sections_.back().lines.push_back(std::move(line));
    return true;
  }
  auto lastKey = s->lines.end();
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (!it->isKey) continue;
    if (SameText(it->key, key)) {
      // The key keeps the spelling it has in the file; only the value changes.
      TLine replaced = MakeLine(it->key + line.raw.substr(key.size()));
      if (it->raw == replaced.raw) return false;
      *it = std::move(replaced);
      return true;
    }
    lastKey = it;
  }
  // A new key goes after the section's last key, before any blank or comment lines that follow.
  s->lines.insert(lastKey == s->lines.end() ? s->lines.begin() : lastKey + 1, std::move(line));
  return true;
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view ident) {
  TSection* s = FindSection(NormName(section));
  if (!s) return false;
  const std::string key = NormName(ident);
  const size_t before = s->lines.size();
  std::erase_if(s->lines, [&](const TLine& l) { return l.isKey && SameText(l.key, key); });
  return s->lines.size() != before;
}

bool TIniDocument::EraseSection(std::string_view section) {
  const std::string name = NormName(section);
  const size_t before = sections_.size();
  std::erase_if(sections_, [&](const TSection& s) { return SameText(s.name, name); });
  return sections_.size() != before;
}

// ---------------------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

TIniFile::TFileStamp TIniFile::Stamp() const {
  struct stat st {};
  TFileStamp s;
  if (::stat(fileName_.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

void TIniFile::RefreshLocked() const {
  if (updateDepth_ > 0) return;  // a batch works on its own state until it is stored
  const TFileStamp now = Stamp();
  if (loaded_ && now == stamp_) return;
  loadError_.clear();
  doc_ = TIniDocument();
  if (now.exists) {
    try {
      doc_ = TIniDocument::Parse(ReadFileBytes(fileName_));
    } catch (const EFileError& e) {
      // Not readable: reads give their defaults, and writes fail rather than replace the file.
      loadError_ = e.what();
    }
  }
  stamp_ = now;
  loaded_ = true;
}

void TIniFile::Modify(const std::function<bool(TIniDocument&)>& change) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  if (!loadError_.empty()) throw EFileError(loadError_);
  if (updateDepth_ > 0) {
    if (change(doc_)) dirty_ = true;
    return;
  }
  TIniDocument before = doc_;
  if (!change(doc_)) return;
  try {
    WriteFileAtomic(fileName_, doc_.Serialize());
  } catch (...) {
    doc_ = std::move(before);
    throw;
  }
  stamp_ = Stamp();
}

void TIniFile::Update(const std::function<void()>& body) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (updateDepth_ == 0) {
    RefreshLocked();
    beforeUpdate_ = doc_;
    dirty_ = false;
  }
  ++updateDepth_;
  try {
    body();
  } catch (...) {
    if (--updateDepth_ == 0) {
      doc_ = std::move(beforeUpdate_);
      dirty_ = false;
    }
    throw;
  }
  if (--updateDepth_ > 0 || !dirty_) return;
  dirty_ = false;
  try {
    WriteFileAtomic(fileName_, doc_.Serialize());
  } catch (...) {
    doc_ = std::move(beforeUpdate_);
    throw;
  }
  stamp_ = Stamp();
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view def) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  auto v = doc_.Find(section, ident);
  return v ? *v : std::string(def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  auto v = doc_.Find(section, ident);
  return v ? ParseIniInteger(*v, def) : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  auto v = doc_.Find(section, ident);
  return v ? DoubleOr(*v, def) : def;
}

std::vector<uint8_t> TIniFile::ReadBinaryStream(std::string_view section, std::string_view ident) const {
  const std::string text = ReadString(section, ident, "");
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  Modify([&](TIniDocument& d) { return d.Write(section, ident, value); });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  WriteString(section, ident, FormatShortest(value));
}

void TIniFile::WriteBinaryStream(std::string_view section, std::string_view ident,
                                 std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  WriteString(section, ident, text);
}

bool TIniFile::SectionExists(std::string_view section) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  return doc_.SectionExists(section);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  return doc_.Find(section, ident).has_value();
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  return doc_.ReadSection(section);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  return doc_.ReadSections();
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  RefreshLocked();
  return doc_.ReadSectionValues(section);
}

void TIniFile::EraseSection(std::string_view section) {
  Modify([&](TIniDocument& d) { return d.EraseSection(section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Modify([&](TIniDocument& d) { return d.DeleteKey(section, ident); });
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TIniFile> OpenIniFile(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
      throw EIniFileError("Could not create directory: " + folder.string());
  }
  return std::make_unique<TIniFile>(path);
}

void WriteStringList(TIniFile& ini, std::string_view section, std::string_view prefix,
                     const std::vector<std::string>& list) {
  const std::string p(prefix);
  const auto n = static_cast<int64_t>(list.size());
  ini.Update([&] {
    const int32_t oldCount = ini.ReadInteger(section, p + "Count", 0);
    ini.WriteInteger(section, p + "Count", static_cast<int32_t>(n));
    for (int64_t i = 0; i < n; ++i)
      ini.WriteString(section, p + std::to_string(i), list[static_cast<size_t>(i)]);
    // Only keys that exist are visited, so a damaged count cannot make this loop long.
    for (const auto& key : ini.ReadSection(section)) {
      if (key.size() <= p.size() || !StartsWithText(key, p)) continue;
      const std::string_view digits = std::string_view(key).substr(p.size());
      const auto i = ParseInt32(digits);
      if (i && std::to_string(*i) == digits && *i >= n && *i < oldCount) ini.DeleteKey(section, key);
    }
  });
}

std::vector<std::string> ReadStringList(const TIniFile& ini, std::string_view section,
                                        std::string_view prefix, const std::vector<std::string>& defaults) {
  // One snapshot of the section, so the list is consistent even while another writer stores it.
  std::unordered_map<std::string, std::string> values;
  for (const auto& kv : ini.ReadSectionValues(section)) {
    const size_t eq = kv.find('=');
    values.emplace(LowerCase(kv.substr(0, eq)), kv.substr(eq + 1));
  }
  auto find = [&](const std::string& key) -> const std::string* {
    auto it = values.find(LowerCase(key));
    return it == values.end() ? nullptr : &it->second;
  };
  const std::string p(prefix);
  const std::string* countText = find(p + "Count");
  int32_t count = countText ? ParseIniInteger(*countText, 0) : 0;
  if (count <= 0) return defaults;
  count = std::min<int64_t>(count, static_cast<int64_t>(values.size()));
  std::vector<std::string> list;
  list.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const std::string* v = find(p + std::to_string(i));
    list.push_back(v ? *v : std::string());
  }
  return list;
}

}  // namespace quorix
