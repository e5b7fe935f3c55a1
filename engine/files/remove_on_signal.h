#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tavrel {

// Registers a file a command names while it writes it, to be removed should a signal end the
// process, once the program's main has asked for that (InstallSignalCleanup). It serves the
// hidden temporary files of outputs. It only registers: no signal's handling changes here.
class RemoveOnSignal {
public:
    RemoveOnSignal() = default;
    ~RemoveOnSignal() { Forget(); }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    // Runs make(), which creates the file `name` in the folder open as `folder` and says whether
    // it did (errno telling why not), and registers the name only if it did: in one step that
    // no ending signal splits, so that the name never exists unregistered and a signal never
    // removes another's file of that name. Returns what make() returned, with its errno.
    bool Make(int folder, const std::string& name, const std::function<bool()>& make);
    // The name is no longer the command's to remove (put in place, or removed).
    void Forget();

    static constexpr std::size_t kMaxFiles = 4;  // this many can be named at once in one process

private:
    std::size_t slot_ = kMaxFiles;  // means none
};

}  // namespace tavrel
