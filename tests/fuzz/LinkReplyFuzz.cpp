// The link's reply protocol against a target that says anything at any time: ReadReply,
// ReadReplyUntil and the probe for prompts (DetectPrompts). Leading bytes choose the
// operation, the link's state and its prompts; the rest is the script of the fake link.
// Every operation ends within its time-out on the virtual clock and returns only bytes the
// target sent.
#include "FakeLink.h"
#include "FuzzSupport.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t choice = in.Byte();
    const int charCount = in.Byte() * 8;  // 0: the link's reply time-out
    const std::string prompt = in.Text(4);
    const std::string errorPrompt = in.Text(4);
    const std::string lastCommand = in.Text(8);
    const std::string expected = in.Text(8);
    const int silence = 20 + in.Byte() * 4;

    ScopedVirtualClock clock(int64_t(in.Byte()) * 100000);  // some runs cross the hour
    FakeLink link(in.Rest(), in.RestSize(), clock);
    link.Prompt = prompt;
    link.ErrorPrompt = errorPrompt;
    link.LastCommand = lastCommand;
    link.Identified = choice & 0x10;
    link.EchoOn = choice & 0x20;
    const int64_t start = clock.NowMs();

    switch (choice % 3) {
        case 0: {
            const std::string reply = link.ReadReply(charCount);
            FUZZ_CHECK(link.Served().find(reply) != std::string::npos);
            FUZZ_CHECK(clock.NowMs() - start <= link.ReplyTimeoutFor(charCount) + TConnection::WaitSliceMs + 1);
            break;
        }
        case 1: {
            const std::string reply = link.ReadReplyUntil(expected, charCount);
            FUZZ_CHECK(link.Served().find(reply) != std::string::npos);
            FUZZ_CHECK(clock.NowMs() - start <= link.ReplyTimeoutFor(charCount) + TConnection::WaitSliceMs + 1);
            break;
        }
        default: {
            FUZZ_CHECK(link.DetectPrompts(silence));
            FUZZ_CHECK(!link.Prompt.empty() && !link.ErrorPrompt.empty());
            // What the probes wrote before the device went away, if it did: a third CR when
            // the first two answers differed.
            FUZZ_CHECK(std::string("\r\raaaaa\raaaaa\r").rfind(link.Written, 0) == 0 ||
                       std::string("\r\r\raaaaa\raaaaa\r").rfind(link.Written, 0) == 0);
            const int64_t probeBound = TConnection::ProbeBoundFactor * silence + TConnection::WaitSliceMs + 1;
            FUZZ_CHECK(clock.NowMs() - start <= 5 * probeBound);
            break;
        }
    }
    return 0;
}
