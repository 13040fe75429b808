#pragma once
// Which file of the manual folder a request names. Only regular files inside the folder are ever
// named: the request is percent-decoded once before it is resolved, ".." segments, NUL bytes,
// backslashes and broken escapes are refused, symbolic links are resolved before the folder check,
// and the check compares whole path components with letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorix {

// "%41" -> "A". Nothing when an escape is incomplete or not hexadecimal. "+" stays "+".
std::optional<std::string> PercentDecode(std::string_view text);

// `root` must be a canonical folder (no symbolic links, no "." or ".."). `target` is the request's
// path as it came in ("/", "/a/b.html?x=1#top", "/img/a%20b.png"): the part before the first "?",
// then before the first "#", is decoded; an empty path names "index.html" and a folder the
// "index.html" inside it. The result is the canonical path of a regular file inside `root`.
std::optional<std::filesystem::path> ResolveManualPath(const std::filesystem::path& root,
                                                       std::string_view target);

// Content type by the file's extension, compared in lower case ("application/octet-stream" for
// any extension not in the table).
std::string ManualContentType(const std::filesystem::path& file);

}  // namespace quorix
