// The line thread of one open connection: runs the connection's jobs one after another, in
// the order they were posted, so that every wait for the target happens away from the
// window thread. While it has no job it watches the port, so that bytes the target sends by
// itself are noticed without anyone polling.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orbiqa {

class TLineThread {
public:
    TLineThread();
    // Jobs not started yet are dropped; the running one ends first.
    ~TLineThread();
    TLineThread(const TLineThread&) = delete;
    TLineThread& operator=(const TLineThread&) = delete;

    void Post(std::function<void()> job);
    // The caller runs on this line thread.
    bool IsCurrent() const { return std::this_thread::get_id() == Worker.get_id(); }

    // Calls onReadable once, on this thread, when fd has bytes to read or hangs up, at a
    // time no job runs; call again for the next time. Unwatch before fd closes: it returns
    // when the thread no longer looks at fd.
    void Watch(int fd, std::function<void()> onReadable);
    void Unwatch();

private:
    void Loop();
    void Signal();
    // Sleeps until a job comes, or the watched port has input; the lock is held on return.
    void Idle(std::unique_lock<std::mutex>& lock);
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Queue;
    bool Quit = false;
    int WakeFd = -1;  // an eventfd: a new job or watch ends the idle poll
    int WatchFd = -1;
    bool Polling = false;  // the idle poll runs, the lock let go
    std::function<void()> OnReadable;
    std::thread Worker;
};

}  // namespace orbiqa
