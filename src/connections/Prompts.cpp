/*
 * Provides the process-wide prompts and progress display. On the window thread, or when no
 * QCoreApplication exists, Prompts() and Progress() return the installed object, or a console or
 * do-nothing fallback. On any other thread they return a thread-local forwarder that queues each
 * call to the application object's thread. Forwarded questions block the calling thread until they
 * are answered, while polling a per-thread cancel flag set by PromptCancelScope. Forwarded
 * progress calls never wait. Installed objects are raw pointers that are not owned.
 */
#include "connections/Prompts.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace orbiqa {

namespace {

IPrompts* g_prompts = nullptr;
// Set only through PromptCancelScope; while it is null, a forwarded question waits for its answer
// without limit.
thread_local const std::atomic<bool>* t_cancelled = nullptr;

IPrompts& InstalledPrompts() {
    static ConsolePrompts console;
    // Resolved each time it is called, so a queued call uses whatever prompts are installed when
    // it runs, not when it was posted.
    return g_prompts ? *g_prompts : console;
}

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application instance every thread counts as the window thread, so calls go
    // directly to the installed prompts and nothing is queued.
    return !app || app->thread() == QThread::currentThread();
}

// The prompts of a line thread: each question goes to the window thread, which shows it and
// stays live; the line thread waits for the answer, or for its job to be cancelled (then the
// answer is the one given as cancelled, and the question is dropped unanswered).
class WindowThreadPrompts : public IPrompts {
public:
    void Message(MsgKind kind, const std::string& text) override {
        // Message has no result but still waits, so messages stay in order and the line thread
        // continues only after one is shown; the comma expression supplies a dummy 0.
        Call<int>([=](IPrompts& p) { return p.Message(kind, text), 0; }, 0);
    }
    void TitledMessage(MsgKind kind, const std::string& title, const std::string& text) override {
        Call<int>([=](IPrompts& p) { return p.TitledMessage(kind, title, text), 0; }, 0);
    }
    Answer Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) override {
        // The answer given on cancellation prefers Cancel, then Abort, then No. Example: buttons
        // {Yes, No} give No, and {Ok} gives None.
        const Answer cancelled = Contains(buttons, Answer::Cancel) ? Answer::Cancel
                                 : Contains(buttons, Answer::Abort) ? Answer::Abort
                                 : Contains(buttons, Answer::No)    ? Answer::No
                                                                    : Answer::None;
        return Call<Answer>([=](IPrompts& p) { return p.Ask(kind, text, buttons); }, cancelled);
    }
    bool AskText(const std::string& caption, const std::string& prompt, std::string& text) override {
        auto answer = Call<std::pair<bool, std::string>>(
            [=](IPrompts& p) {
                // The window thread edits its own copy. The caller's text is replaced only after
                // the call returns: with the edited text, or with the original when cancelled.
                std::string edited = text;
                const bool ok = p.AskText(caption, prompt, edited);
                return std::make_pair(ok, edited);
            },
            {false, text});
        text = answer.second;
        return answer.first;
    }
    // The wait cursor calls are posted without waiting, so they never block the line thread.
    void BeginWait() override { Post([](IPrompts& p) { p.BeginWait(); }); }
    void EndWait() override { Post([](IPrompts& p) { p.EndWait(); }); }

private:
    static bool Contains(const std::vector<Answer>& buttons, Answer a) {
        for (Answer b : buttons)
            if (b == a) return true;
        return false;
    }
    static void Post(std::function<void(IPrompts&)> call) {
        // A queued call on the application object runs on the application object's thread once its
        // event loop reaches it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [call = std::move(call)] { call(InstalledPrompts()); }, Qt::QueuedConnection);
    }
    template <class R>
    static R Call(std::function<R(IPrompts&)> call, R cancelled) {
        struct Reply {
            std::mutex Mutex;
            std::condition_variable Ready;
            bool Done = false;
            R Value{};
        };
        // Shared ownership keeps Reply alive for the posted call even after the caller has
        // returned on cancellation; the late answer is stored and then discarded.
        auto reply = std::make_shared<Reply>();
        Post([reply, call = std::move(call)](IPrompts& p) {
            R value = call(p);
            std::lock_guard<std::mutex> lock(reply->Mutex);
            reply->Value = std::move(value);
            reply->Done = true;
            reply->Ready.notify_all();
        });
        std::unique_lock<std::mutex> lock(reply->Mutex);
        // Polls every 20 ms so a cancel flag set without any notify is still noticed; the loop
        // also absorbs spurious wakeups.
        while (!reply->Done) {
            if (t_cancelled && *t_cancelled) return cancelled;
            reply->Ready.wait_for(lock, std::chrono::milliseconds(20));
        }
        return std::move(reply->Value);
    }
};

}  // namespace

// Keeps the previous flag so that scopes nest; the destructor puts it back.
PromptCancelScope::PromptCancelScope(const std::atomic<bool>* cancelled) : Before(t_cancelled) {
    t_cancelled = cancelled;
}

PromptCancelScope::~PromptCancelScope() { t_cancelled = Before; }

void ConsolePrompts::Message(MsgKind kind, const std::string& text) {
    // Information and Confirmation messages are printed without a label.
    const char* label = kind == MsgKind::Error ? "error: " : kind == MsgKind::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", label, text.c_str());
}

Answer ConsolePrompts::Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) {
    Message(kind, text);
    // An empty button list gives None.
    return buttons.empty() ? Answer::None : buttons.front();
}

IPrompts& Prompts() {
    if (!OnWindowThread()) {
        // One forwarder per thread; it holds no state, and each call creates its own Reply.
        static thread_local WindowThreadPrompts forwarding;
        return forwarding;
    }
    return InstalledPrompts();
}

// Returns the replaced pointer so the caller can reinstall it; nullptr falls back to the console
// prompts.
IPrompts* SetPrompts(IPrompts* prompts) { return std::exchange(g_prompts, prompts); }

}  // namespace orbiqa

#include "connections/Progress.h"

namespace orbiqa {

namespace {

IProgress* g_progress = nullptr;

IProgress& InstalledProgress() {
    static NoProgress none;
    // With nothing installed, every call goes to the do-nothing display.
    return g_progress ? *g_progress : none;
}

// The progress display as a line thread sees it: every call is handed to the window thread
// in order, and nothing waits for it.
class WindowThreadProgress : public IProgress {
public:
    void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) override {
        // status is captured by reference, relying on the interface rule that it outlives the
        // attempt; title is copied. The window-thread display receives ShowJobProgress, so its
        // Cancel asks before cancelling.
        Post([&status, total, title, mode](IProgress& p) { p.ShowJobProgress(status, total, title, mode); });
    }
    void HideProgress() override {
        Post([](IProgress& p) { p.HideProgress(); });
    }
    // Nothing here waits for the display, so a forwarded display never reports a declined cancel.
    bool CancelDeclined() const override { return false; }
    void ShowBatchPosition(int number, int count) override {
        Post([number, count](IProgress& p) { p.ShowBatchPosition(number, count); });
    }
    void ShowBatchBytes(int64_t before, int64_t total) override {
        Post([before, total](IProgress& p) { p.ShowBatchBytes(before, total); });
    }
    void ShowConnecting(const std::string& text, std::function<void()> cancel) override {
        // The cancel callback is copied into the queued call and runs later on the window thread.
        Post([text, cancel](IProgress& p) { p.ShowConnecting(text, cancel); });
    }
    void HideConnecting() override {
        Post([](IProgress& p) { p.HideConnecting(); });
    }

private:
    static void Post(std::function<void(IProgress&)> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [call = std::move(call)] { call(InstalledProgress()); },
            Qt::QueuedConnection);
    }
};

}  // namespace

IProgress& Progress() {
    if (!OnWindowThread()) {
        static thread_local WindowThreadProgress forwarding;
        return forwarding;
    }
    return InstalledProgress();
}

// Returns the replaced display so it can be reinstalled; nullptr falls back to NoProgress.
IProgress* SetProgress(IProgress* progress) { return std::exchange(g_progress, progress); }

}  // namespace orbiqa
