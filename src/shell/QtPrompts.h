// The core's questions and messages as message boxes, and the hourglass cursor.
#pragma once

#include "connections/Prompts.h"

namespace orbiqa {

class QtPrompts : public IPrompts {
public:
    void Message(MsgKind kind, const std::string& text) override;
    void TitledMessage(MsgKind kind, const std::string& title, const std::string& text) override;
    Answer Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) override;
    bool AskText(const std::string& caption, const std::string& prompt, std::string& text) override;
    void BeginWait() override;
    void EndWait() override;
};

}  // namespace orbiqa
