/*
 * Tests whether threads can be started before the program relies on them. ThreadShortage holds
 * several at once and then ends them, while KeepOnePaintingThread limits Qt's global pool to one
 * thread and waits for it to run a task. Both return the system's error text.
 */
#include "platform/thread_room.h"

#include <QSemaphore>
#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrel {

namespace {

constexpr int kThreadsBesideOurs = 3;
constexpr int kLongestThreadStart = 10000;  // in milliseconds

}  // namespace

std::string ThreadShortage()
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> held;
    std::string shortage;
    for (int i = 0; i < kThreadsBesideOurs && shortage.empty(); ++i) {
        try {
            // Each thread blocks until the release, so that all exist together; otherwise one
            // could end before the next starts and hide a limit.
            held.emplace_back([&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return release; });
            });
        } catch (const std::system_error& e) {
            shortage = std::strerror(e.code().value());
        }
    }
    {
        // Threads started before a failure are released and joined too, since destroying a
        // joinable std::thread terminates the program.
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : held)
        thread.join();
    return shortage;
}

std::string KeepOnePaintingThread()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread from expiring.
    pool.setExpiryTimeout(-1);
    QSemaphore ran;
    pool.start([&ran] { ran.release(); });
    if (!ran.tryAcquire(1, kLongestThreadStart))
        return std::strerror(EAGAIN);
    return {};
}

}  // namespace tavrel
