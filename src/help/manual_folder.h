#pragma once
// Where the user manual is: found without the server, so that a program can say where the manual
// belongs without linking the HTTP server.

#include <filesystem>
#include <string>
#include <string_view>

#include "infra/app_paths.h"

namespace quorix {

// Where the installed manual lives: <prefix>/share/<product>/manual beside <prefix>/bin.
std::filesystem::path ManualInstallFolder(std::string_view product,
                                          const std::filesystem::path& exeFolder = ExecutableFolder());
// The manual's folder: the installed one, else "manual/site" of a build tree (in the executable's
// folder or up to two folders above it). Only a folder holding "index.html" counts; empty when none.
std::filesystem::path FindManualFolder(std::string_view product,
                                       const std::filesystem::path& exeFolder = ExecutableFolder());
// "The user manual was not found. It is installed in" + line break + the install folder.
std::string ManualNotFoundMessage(std::string_view product);

}  // namespace quorix
