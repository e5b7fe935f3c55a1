#pragma once

#include <optional>
#include <string>

namespace tavrel::run_guard {

// Makes the run's folder, $TMPDIR/tavrel-run.XXXXXX (or /tmp/...), which only this user may
// enter; returns its path, or nothing with errno set.
std::optional<std::string> MakeRunFolder();

// Removes the folder and all it holds; returns false with errno set when some of it stays.
bool RemoveRunFolder(const std::string& folder);

}  // namespace tavrel::run_guard
