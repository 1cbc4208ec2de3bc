// A text that one thread writes while another reads it: the status line of a transfer that
// runs on a line thread, shown by the progress display of the window thread.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace orbiqa {

class SharedText {
public:
    SharedText& operator=(std::string text) {
        const std::lock_guard<std::mutex> hold(Lock);
        Text = std::move(text);
        return *this;
    }
    std::string Get() const {
        const std::lock_guard<std::mutex> hold(Lock);
        return Text;
    }
    void clear() { *this = std::string(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.Get() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.Get(); }

private:
    mutable std::mutex Lock;
    std::string Text;
};

}  // namespace orbiqa
