#include "files/remove_on_signal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, which may run on any thread at any moment: fixed storage, and a slot is
// published only once its name is complete.
struct Slot {
    std::atomic<bool> used = false;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

std::array<Slot, RemoveOnSignal::kMaxFiles> g_slots;
std::array<struct sigaction, kEndingSignals.size()> g_previous;
std::array<bool, kEndingSignals.size()> g_installed{};
std::size_t g_registered = 0;
std::mutex g_registering;

extern "C" void RemoveAndEnd(int signal)
{
    const int savedErrno = errno;
    for (Slot& slot : g_slots) {
        if (slot.used.load())
            ::unlinkat(slot.folder, slot.name, 0);
    }
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (kEndingSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    errno = savedErrno;
    // Delivered as soon as this handler returns, to what handled it before.
    ::raise(signal);
}

void Install()
{
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kEndingSignals[i], nullptr, &current);
        g_installed[i] = current.sa_handler != SIG_IGN;
        if (!g_installed[i])
            continue;
        struct sigaction removing {};
        removing.sa_handler = RemoveAndEnd;
        sigfillset(&removing.sa_mask);
        ::sigaction(kEndingSignals[i], &removing, &g_previous[i]);
    }
}

void Uninstall()
{
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (g_installed[i])
            ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
}

}  // namespace

RemoveOnSignal::RemoveOnSignal(int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        throw std::length_error("RemoveOnSignal: name too long");
    const std::lock_guard lock(g_registering);
    std::size_t slot = 0;
    while (slot < g_slots.size() && g_slots[slot].used.load())
        ++slot;
    if (slot == g_slots.size())
        throw std::length_error("RemoveOnSignal: too many files at once");
    g_slots[slot].folder = folder;
    std::memcpy(g_slots[slot].name, name.c_str(), name.size() + 1);
    g_slots[slot].used.store(true);
    if (g_registered++ == 0)
        Install();
    slot_ = slot;
}

RemoveOnSignal::~RemoveOnSignal()
{
    const std::lock_guard lock(g_registering);
    g_slots[slot_].used.store(false);
    if (--g_registered == 0)
        Uninstall();
}

}  // namespace tavrel
