#pragma once

#include <cstddef>
#include <string>

namespace tavrel {

// While it lives, a file named `name` in the folder open as `folder` is removed should the
// process be ended by SIGINT, SIGTERM or SIGHUP; the process then ends with that signal's usual
// status. For the temporary files a command leaves named while it writes them. A signal the
// process ignores stays ignored.
class RemoveOnSignal {
public:
    RemoveOnSignal(int folder, const std::string& name);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    static constexpr std::size_t kMaxFiles = 4;  // named at once in one process

private:
    std::size_t slot_;
};

}  // namespace tavrel
