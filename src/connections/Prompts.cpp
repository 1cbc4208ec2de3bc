#include "connections/Prompts.h"

#include <cstdio>

namespace orbiqa {

namespace {
IPrompts* g_prompts = nullptr;
}

void ConsolePrompts::Message(MsgKind kind, const std::string& text) {
    const char* label = kind == MsgKind::Error ? "error: " : kind == MsgKind::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", label, text.c_str());
}

Answer ConsolePrompts::Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) {
    Message(kind, text);
    return buttons.empty() ? Answer::None : buttons.front();
}

IPrompts& Prompts() {
    static ConsolePrompts console;
    return g_prompts ? *g_prompts : console;
}

void SetPrompts(IPrompts* prompts) { g_prompts = prompts; }

}  // namespace orbiqa

#include "connections/Progress.h"

namespace orbiqa {

namespace {
IProgress* g_progress = nullptr;
}

IProgress& Progress() {
    static NoProgress none;
    return g_progress ? *g_progress : none;
}

void SetProgress(IProgress* progress) { g_progress = progress; }

}  // namespace orbiqa
