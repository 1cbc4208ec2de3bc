// How the core asks the user something without knowing any window: the GUI installs message
// boxes, the command-line tool fixed answers, the tests scripted ones.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace orbiqa {

enum class MsgKind { Information, Confirmation, Warning, Error };
enum class Answer { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore, YesToAll };

class IPrompts {
public:
    virtual ~IPrompts() = default;
    virtual void Message(MsgKind kind, const std::string& text) = 0;
    // A message under a title of its own (the GUI's box caption); others show it as Message.
    virtual void TitledMessage(MsgKind kind, const std::string& title, const std::string& text) {
        (void)title;
        Message(kind, text);
    }
    // Asks a question offering the given buttons; returns the one chosen.
    virtual Answer Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) = 0;
    // Asks for one line of text under caption, with prompt above the box and text as the
    // proposal, which the answer replaces; false when the user cancels. Without a way to ask,
    // the question counts as cancelled.
    virtual bool AskText(const std::string& caption, const std::string& prompt, std::string& text) {
        (void)caption;
        (void)prompt;
        (void)text;
        return false;
    }
    // A long operation starts or ends (the GUI shows the hourglass cursor meanwhile).
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

// Messages to standard error; every question takes its first button.
class ConsolePrompts : public IPrompts {
public:
    void Message(MsgKind kind, const std::string& text) override;
    Answer Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) override;
};

// The program's prompts; a ConsolePrompts until SetPrompts installs others. Called off the
// window thread (from a job on a line thread), the question is put on the window thread and
// its answer awaited there, or the job's cancellation (see PromptCancelScope).
IPrompts& Prompts();

// For one scope of a line thread: a question waiting for its answer gives up when the flag
// is set, with Cancel (or Abort, or No, as the buttons offer).
class PromptCancelScope {
public:
    explicit PromptCancelScope(const std::atomic<bool>* cancelled);
    ~PromptCancelScope();
    PromptCancelScope(const PromptCancelScope&) = delete;
    PromptCancelScope& operator=(const PromptCancelScope&) = delete;

private:
    const std::atomic<bool>* Before;
};
// Installs prompts (not owned; nullptr goes back to the console) and returns the ones it
// replaces, so that whoever installs them can put the earlier ones back.
IPrompts* SetPrompts(IPrompts* prompts);

// Keeps the wait indication up for one scope.
class WaitScope {
public:
    WaitScope() { Prompts().BeginWait(); }
    ~WaitScope() { Prompts().EndWait(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

}  // namespace orbiqa
