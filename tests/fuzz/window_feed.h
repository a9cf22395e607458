// The hand-over between the fuzzer's thread and the thread that runs the
// window inside its modal loop: the window takes one input at a time, and
// the fuzzer waits until it has been handled.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/headless/headless_system.h"

namespace quelb::fuzzing {

struct Feed {
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;    // the window waits for an input
    bool pending = false;  // an input waits for the window
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Never destroyed: the window's thread still waits on it when the fuzzer
// ends the process.
inline Feed& TheFeed() {
    static Feed* feed = new Feed;
    return *feed;
}

// The window's side, inside its modal loop: hands every input to `handle`.
template <class Handle>
[[noreturn]] void ServeInputs(plat::headless::HeadlessSystem& system, Handle handle) {
    Feed& feed = TheFeed();
    std::unique_lock<std::mutex> hold(feed.lock);
    for (;;) {
        feed.ready = true;
        feed.changed.notify_all();
        feed.changed.wait(hold, [&] { return feed.pending; });
        handle(feed.data, feed.size);
        system.ClearRecords();
        feed.pending = false;
        feed.changed.notify_all();
    }
}

// The fuzzer's side: starts the window's thread once, then hands it the input.
inline void HandToWindow(void (*runWindow)(), const std::uint8_t* data, std::size_t size) {
    static std::once_flag started;
    std::call_once(started, [runWindow] { std::thread(runWindow).detach(); });
    Feed& feed = TheFeed();
    std::unique_lock<std::mutex> hold(feed.lock);
    feed.changed.wait(hold, [&] { return feed.ready && !feed.pending; });
    feed.data = data;
    feed.size = size;
    feed.pending = true;
    feed.changed.notify_all();
    feed.changed.wait(hold, [&] { return !feed.pending; });
}

}  // namespace quelb::fuzzing
