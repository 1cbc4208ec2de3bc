#include "connections/TLineThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace orbiqa {

TLineThread::TLineThread() : WakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), Worker([this] { Loop(); }) {}

TLineThread::~TLineThread() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Quit = true;
        Queue.clear();
        WatchFd = -1;
        OnReadable = nullptr;
    }
    Signal();
    Worker.join();
    if (WakeFd >= 0) close(WakeFd);
}

void TLineThread::Signal() {
    Wake.notify_all();
    if (WakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(WakeFd, &one, sizeof one);
    }
}

void TLineThread::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Queue.push_back(std::move(job));
    }
    Signal();
}

void TLineThread::Watch(int fd, std::function<void()> onReadable) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        WatchFd = fd;
        OnReadable = std::move(onReadable);
    }
    Signal();
}

void TLineThread::Unwatch() {
    std::unique_lock<std::mutex> lock(Mutex);
    WatchFd = -1;
    OnReadable = nullptr;
    if (!Polling || IsCurrent()) return;
    // A poll holds the port's file open: it must have let go before the port closes, or the
    // port's lock would outlive the close.
    lock.unlock();
    Signal();
    lock.lock();
    Wake.wait(lock, [this] { return !Polling; });
}

void TLineThread::Idle(std::unique_lock<std::mutex>& lock) {
    if (WatchFd < 0 || WakeFd < 0) {
        Wake.wait(lock, [this] { return Quit || !Queue.empty() || WatchFd >= 0; });
        return;
    }
    pollfd fds[2] = {{WakeFd, POLLIN, 0}, {WatchFd, POLLIN, 0}};
    Polling = true;
    lock.unlock();
    const int ready = poll(fds, 2, -1);
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(WakeFd, &count, sizeof count);
    }
    lock.lock();
    Polling = false;
    Wake.notify_all();
    // The watch may have changed while the lock was free: only the one polled is told.
    if (ready > 0 && fds[1].revents && WatchFd == fds[1].fd && Queue.empty() && !Quit) {
        std::function<void()> told = std::exchange(OnReadable, nullptr);
        WatchFd = -1;  // one call per arrival
        lock.unlock();
        if (told) told();
        lock.lock();
    }
}

void TLineThread::Loop() {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        while (!Quit && Queue.empty()) Idle(lock);
        if (Quit) return;
        std::function<void()> job = std::move(Queue.front());
        Queue.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds goes before the next one starts
        lock.lock();
    }
}

}  // namespace orbiqa
