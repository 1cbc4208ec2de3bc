// Helpers shared by the tests: scripted prompts, event-driven waiting, a private settings store.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connections/Prompts.h"
#include "connections/SettingsStore.h"

namespace orbiqa::test {

// Records every message and answers questions from a script (then with the first button),
// as the program's prompts for its lifetime; the earlier prompts come back after it.
class RecordingPrompts : public IPrompts {
public:
    RecordingPrompts() : Before(SetPrompts(this)) {}
    ~RecordingPrompts() override { SetPrompts(Before); }
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    void Message(MsgKind, const std::string& text) override { Messages.push_back(text); }
    void TitledMessage(MsgKind kind, const std::string& title, const std::string& text) override {
        Titles.push_back(title);
        Message(kind, text);
    }
    Answer Ask(MsgKind, const std::string& text, const std::vector<Answer>& buttons) override {
        Questions.push_back(text);
        if (!Script.empty()) {
            const Answer a = Script.front();
            Script.pop_front();
            return a;
        }
        return buttons.empty() ? Answer::None : buttons.front();
    }
    // Records caption, prompt and proposal ("caption / prompt / proposal") and answers from
    // TextScript: a text replaces the proposal, nullopt cancels; with the script used up
    // the proposal is taken as it stands.
    bool AskText(const std::string& caption, const std::string& prompt, std::string& text) override {
        TextQuestions.push_back(caption + " / " + prompt + " / " + text);
        if (TextScript.empty()) return true;
        const std::optional<std::string> a = TextScript.front();
        TextScript.pop_front();
        if (a) text = *a;
        return a.has_value();
    }
    void BeginWait() override { ++Waits; }
    void EndWait() override { --Waits; }

    std::vector<std::string> Messages;
    std::vector<std::string> Titles;  // of the messages that carry one
    std::vector<std::string> Questions;
    std::deque<Answer> Script;
    std::vector<std::string> TextQuestions;
    std::deque<std::optional<std::string>> TextScript;
    int Waits = 0;

private:
    IPrompts* Before;
};

// The bytes of a file, or "<missing>".
inline std::string ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

inline bool WriteAll(const QString& path, const std::string& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data.data(), qint64(data.size())) == qint64(data.size());
}

// Lets events run until pred holds or timeoutMs passes; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return pred();
}

// An environment variable set for one scope; its earlier value (or its absence) comes back
// however the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : Name(name), Had(qEnvironmentVariableIsSet(name)), Before(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        if (Had) qputenv(Name, Before);
        else qunsetenv(Name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* Name;
    bool Had;
    QByteArray Before;
};

// A limit on the size of the files this process writes (as a full disk would set one), for
// one scope; writes past it fail with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Before);
        SignalBefore = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Before);
        std::signal(SIGXFSZ, SignalBefore);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit Before{};
    void (*SignalBefore)(int) = SIG_DFL;
};

// A settings store of its own in a temporary folder, opened as the program's store.
class TempStore {
public:
    TempStore() { OpenSettingsFile(Dir.path() + "/ZPR.ini"); }
    ~TempStore() { CloseSettings(); }
    QString Path() const { return Dir.path() + "/ZPR.ini"; }

private:
    QTemporaryDir Dir;
};

}  // namespace orbiqa::test
