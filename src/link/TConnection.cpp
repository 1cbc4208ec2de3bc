#include "link/TConnection.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "base/Timing.h"

namespace orbiqa {

bool TConnection::Open(const std::string&) {
    Identified = false;
    EchoOn = false;
    return false;
}

bool TConnection::WriteString(const std::string&) { return false; }
std::string TConnection::ReadString(bool) { return {}; }
bool TConnection::WriteBuffer(const uint8_t*, int) { return false; }

bool TConnection::WriteAside(const std::string& text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size(); at += 256)
        if (!WriteBuffer(data + at, int(std::min<size_t>(256, text.size() - at)))) return false;
    return true;
}
int TConnection::ReadBuffer(uint8_t*, int) { return -1; }
void TConnection::ChangeTargetDir(const std::string&, bool) {}

void TConnection::WaitForInput(int timeoutMs) {
    if (timeoutMs > 0) SleepMs(timeoutMs);
}

void TConnection::LoadLinkDefaults() {
    MsPerChar = 1.0;
    CharTimeout = 50;
    BlockTimeout = 150;
    ReplyTimeout = 1000;
    Retries = 50;
    RecomputeSettleTicks();
}

void TConnection::RecomputeSettleTicks() { SettleTicks = RoundHalfEven(CharTimeout * MsPerChar); }

void TConnection::SetTimeouts(int charTimeout, int blockTimeout, int replyTimeout, int retries) {
    if (charTimeout > 0) CharTimeout = charTimeout;
    if (blockTimeout > 0) BlockTimeout = blockTimeout;
    if (replyTimeout > 0) ReplyTimeout = replyTimeout;
    if (retries > 0) Retries = retries;
    RecomputeSettleTicks();
}

int TConnection::ReplyTimeoutFor(int charCount) const {
    const int timeout = RoundHalfEven(5.0 * MsPerChar * charCount);
    return timeout > 0 ? timeout : ReplyTimeout;
}

// The wait loop shared by ReadReply (expected == nullptr) and ReadReplyUntil.
std::string TConnection::CollectReply(const std::string* expected, int charCount, bool& complete) {
    const int timeout = ReplyTimeoutFor(charCount);
    const int start = ElapsedMs(0);
    std::string collected;
    bool done = false;
    bool timedOut = false;
    int lastArrival = start;
    // A whole reply that ends in a prompt of another form is taken once the line has been
    // quiet for a few character times after it.
    const int settleMs = std::max(20, RoundHalfEven(3.0 * MsPerChar));
    auto endsWith = [&collected](const std::string& tail) {
        return !tail.empty() && collected.size() >= tail.size() &&
               collected.compare(collected.size() - tail.size(), tail.size(), tail) == 0;
    };
    do {
        const std::string chunk = ReadString(false);
        if (!chunk.empty()) {
            collected += chunk;
            lastArrival = ElapsedMs(0);
            if (WholeReplies && !expected) {
                done = endsWith(Prompt) || endsWith(ErrorPrompt);
            } else if (!expected) {
                done = chunk.back() == '>' || chunk.back() == '?';
            } else if (chunk.find('\r') != std::string::npos) {
                done = collected.find(*expected) != std::string::npos;
            }
        } else {
            if (OnIdle) OnIdle(*this);
            done = WholeReplies && !expected && !collected.empty() &&
                   (collected.back() == '>' || collected.back() == '?') && ElapsedMs(lastArrival) >= settleMs;
        }
        if (!done && !WholeReplies) {
            done = (!Prompt.empty() && collected.find(Prompt) != std::string::npos) ||
                   (!ErrorPrompt.empty() && collected.find(ErrorPrompt) != std::string::npos);
        }
        const int elapsed = ElapsedMs(start);
        timedOut = elapsed > timeout;
        // After a piece of the reply the wait comes first: it returns at once when more is
        // there, and a reply that trickles in costs one wake-up a piece.
        if (!done && !timedOut) {
            if (!IsOpen() || Abandoned) break;  // a closed, vanished or abandoned link delivers nothing more
            // elapsed <= timeout here: what is left cannot overflow, even for a timeout of INT_MAX.
            int slice = std::min(WaitSliceMs - 1, timeout - elapsed) + 1;
            if (WholeReplies && !collected.empty()) slice = std::min(slice, settleMs);
            WaitForInput(slice);
        }
    } while (!done && !timedOut);

    const std::string echo = LastCommand.Get();
    if (Identified && EchoOn && echo.size() < collected.size() && collected.compare(0, echo.size(), echo) == 0)
        collected.erase(0, echo.size());
    complete = done && !timedOut && !collected.empty();
    return collected;
}

std::string TConnection::ReadReply(int charCount) {
    bool complete = false;
    std::string reply = CollectReply(nullptr, charCount, complete);
    return complete ? reply : std::string();
}

std::string TConnection::ReadReplyUntil(const std::string& expected, int charCount) {
    bool complete = false;
    return CollectReply(&expected, charCount, complete);
}

int TConnection::ReadChar(int timeoutMs) {
    if (!Unread.empty()) {
        const int c = uint8_t(Unread[0]);
        Unread.erase(0, 1);
        return c;
    }
    const int start = ElapsedMs(0);
    int result = -1;
    for (;;) {
        const std::string c = ReadString(true);
        if (!c.empty()) {
            result = uint8_t(c[0]);
            break;
        }
        if (OnIdle) OnIdle(*this);
        const int elapsed = ElapsedMs(start);
        // A transfer's Cancel (from any thread) ends its wait at once.
        if (elapsed > timeoutMs || !IsOpen() || Abandoned || (TransferActive && CancelRequested)) break;
        WaitForInput(std::min(timeoutMs - elapsed + 1, WaitSliceMs));
    }
    return result;
}

int TConnection::ReadBlock(uint8_t* buffer, int count, int timeoutMs) {
    if (timeoutMs <= 0) timeoutMs = ReplyTimeout;
    const int start = ElapsedMs(0);
    int collected = std::min(count, int(Unread.size()));
    std::copy(Unread.begin(), Unread.begin() + collected, buffer);
    Unread.erase(0, size_t(collected));
    uint8_t scratch[256];
    for (int elapsed = 0; collected < count && elapsed < timeoutMs; elapsed = ElapsedMs(start)) {
        const int n = ReadBuffer(scratch, std::min(count - collected, 256));
        if (n > 0) {
            std::copy(scratch, scratch + n, buffer + collected);
            collected += n;
            // The rest cannot come faster than the line carries it: sleep through that time
            // instead of waking for every byte.
            const int lineUs = int((count - collected) * MsPerChar * 1000.0);
            if (collected < count && lineUs > 0) SleepUs(std::min(lineUs, (timeoutMs - elapsed) * 1000));
        } else {
            if (!IsOpen() || Abandoned || (TransferActive && CancelRequested)) break;
            WaitForInput(std::min(timeoutMs - elapsed, WaitSliceMs));
        }
    }
    return collected;
}

std::string TConnection::Probe(const std::string& text, int silenceMs) {
    WriteString(text);
    const int start = ElapsedMs(0);
    const int bound = ProbeBoundFactor * silenceMs;
    int lastArrival = start;
    std::string collected;
    for (;;) {
        const std::string chunk = ReadString(false);
        if (!chunk.empty()) {
            collected += chunk;
            lastArrival = ElapsedMs(0);
        } else if (OnIdle) {
            OnIdle(*this);
        }
        const int silent = ElapsedMs(lastArrival);
        if (silent > silenceMs || ElapsedMs(start) > bound || !IsOpen() || Abandoned) break;
        if (chunk.empty()) WaitForInput(std::min(WaitSliceMs, silenceMs - silent + 1));
    }
    return collected;
}

bool TConnection::DetectPrompts(int silenceMs) {
    if (silenceMs == 0) silenceMs = ReplyTimeout;
    const std::string cr1 = Probe("\r", silenceMs);
    std::string cr2 = Probe("\r", silenceMs);
    // Two answers alike are the prompt. A message that came with the first (a fault the
    // controller reports by itself) makes them differ: a third answer like the second settles it.
    if (cr1 != cr2 && !cr2.empty() && Probe("\r", silenceMs) != cr2) cr2.clear();
    // A target that says nothing teaches nothing: the default prompts stay, so that later
    // replies can still be recognised.
    Prompt = !cr2.empty() ? cr2 : "\r\n>";
    const std::string bad1 = Probe("aaaaa\r", silenceMs);
    const std::string bad2 = Probe("aaaaa\r", silenceMs);
    if (bad1.compare(0, 6, "aaaaa\r") == 0) {
        Prompt = "\r\n>";
        ErrorPrompt = "\r\n?";
    } else {
        ErrorPrompt = bad1 == bad2 && !bad1.empty() ? bad1 : "\r\n?";
    }
    return true;
}

}  // namespace orbiqa
