// A connection object that talks to a FakeLink, for the targets that drive the command layer.
#pragma once

#include <cstdint>
#include <memory>

#include "FakeLink.h"
#include "connections/TConnectionObject.h"

namespace orbiqa::fuzz {

// Gives target a fake link serving data, with the prompts of one of four kinds (choice: a
// byte of the input), and stops its terminal polls: what the code under test reads is all
// that reads the link.
inline FakeLink& AttachFakeLink(TConnectionObject& target, const uint8_t* data, size_t size,
                                ScopedVirtualClock& clock, uint8_t choice) {
    static const char* const prompts[][2] = {{"\r\n>", "\r\n?"}, {">", "?"}, {"\r\nOK>", "\r\nERR>"}, {"", ""}};
    target.PollTimer.stop();
    target.SyncDate = false;
    auto link = std::make_unique<FakeLink>(data, size, clock);
    FakeLink& fake = *link;
    fake.Prompt = prompts[choice % 4][0];
    fake.ErrorPrompt = prompts[choice % 4][1];
    target.Link = std::move(link);
    return fake;
}

}  // namespace orbiqa::fuzz
