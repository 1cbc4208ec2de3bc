// What the fuzz targets share: a check that stops the run with its reason, prompts that
// answer nothing (for the whole run, or counting for one scope), a scratch folder for the
// files a target reads, and a reader of the leading bytes of an input that choose a target's
// settings.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "connections/Prompts.h"

// A property of the code under test; when it fails the input is a finding.
#define FUZZ_CHECK(cond)                                                                    \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace orbiqa::fuzz {

// Messages go nowhere; every question is cancelled (or takes the first button offered).
class SilentPrompts : public IPrompts {
public:
    void Message(MsgKind, const std::string&) override {}
    Answer Ask(MsgKind, const std::string&, const std::vector<Answer>& buttons) override {
        return buttons.empty() ? Answer::None : buttons.front();
    }
};

inline void InstallSilentPrompts() {
    static SilentPrompts silent;
    SetPrompts(&silent);
}

// Silent prompts for one scope that count the messages given meanwhile; the prompts before
// come back however the scope ends.
class ScopedPrompts : public SilentPrompts {
public:
    ScopedPrompts() : Before(SetPrompts(this)) {}
    ~ScopedPrompts() override { SetPrompts(Before); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

    void Message(MsgKind kind, const std::string&) override {
        ++Messages;
        if (kind == MsgKind::Error) ++Errors;
    }
    int Messages = 0;
    int Errors = 0;

private:
    IPrompts* Before;
};

// A folder of this process for the files the targets read and write; removed at exit.
inline const QString& ScratchFolder() {
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

inline std::string ScratchPath(const char* name) { return (ScratchFolder() + "/" + name).toStdString(); }

// Writes the bytes to a file of the scratch folder and returns its path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ScratchPath(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) std::abort();
    return path;
}

// Takes bytes from the front of an input; zeros once it is used up.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    // A text of up to maxLength bytes: one length byte, then the bytes.
    std::string Text(size_t maxLength) {
        const size_t n = std::min<size_t>(Byte() % (maxLength + 1), Size - Pos);
        std::string s(reinterpret_cast<const char*>(Data + Pos), n);
        Pos += n;
        return s;
    }
    const uint8_t* Rest() const { return Data + Pos; }
    size_t RestSize() const { return Size - Pos; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

}  // namespace orbiqa::fuzz
