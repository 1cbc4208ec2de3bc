#include "connections/Prompts.h"

#include <cstdio>
#include <utility>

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

IPrompts* SetPrompts(IPrompts* prompts) { return std::exchange(g_prompts, prompts); }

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

IProgress* SetProgress(IProgress* progress) { return std::exchange(g_progress, progress); }

}  // namespace orbiqa
