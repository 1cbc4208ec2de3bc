// A file to the target (TConnection::SendFile) with a receiver that answers anything at any
// time. The first byte chooses the file (0 to 4 blocks and a piece, bytes made from it); the
// rest is the script of the fake link. The transfer ends with one of its result codes, and
// everything it writes is a well-formed block of the file (number, complement, the file's
// bytes padded with 0x1A, checksum), an end of file or a cancel.
#include "FakeLink.h"
#include "FuzzSupport.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

constexpr char SOH = 0x01, EOT = 0x04, CAN = 0x18;

// Checks the bytes the sender wrote; true when its last block was followed by an end of file.
bool CheckWritten(const std::string& written, const std::string& file) {
    bool ended = false;
    size_t i = 0;
    while (i < written.size()) {
        const char c = written[i++];
        if (c == EOT) {
            ended = true;
            continue;
        }
        if (c == CAN) continue;
        FUZZ_CHECK(c == SOH && !ended);
        FUZZ_CHECK(written.size() - i >= 131);
        const int number = uint8_t(written[i]);
        FUZZ_CHECK(uint8_t(written[i + 1]) == 255 - number);
        const std::string block = written.substr(i + 2, 128);
        const size_t offset = size_t(number - 1) * 128;
        FUZZ_CHECK(number >= 1 && offset < file.size());
        std::string expected = file.substr(offset, 128);
        expected.resize(128, '\x1A');
        FUZZ_CHECK(block == expected);
        unsigned sum = 0;
        for (unsigned char b : block) sum += b;
        FUZZ_CHECK(uint8_t(written[i + 130]) == uint8_t(sum));
        i += 131;
    }
    return ended;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallSilentPrompts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::string file(size_t(choice % 5) * 128 + (choice >> 3) % 3 * 61, '\0');
    for (size_t i = 0; i < file.size(); ++i) file[i] = char((i * 7 + choice) & 0xFF);
    const std::string path =
        WriteScratchFile("to-send.dat", reinterpret_cast<const uint8_t*>(file.data()), file.size());

    ScopedVirtualClock clock;
    FakeLink link(data + 1, size - 1, clock);
    const int code = link.SendFile(path, "FUZZ.DAT");
    FUZZ_CHECK(code == 0 || code == -1 || code == -6 || code == -7 || code == -8);
    FUZZ_CHECK(link.TransferResult == TConnection::TransferResultText(code));
    FUZZ_CHECK(!link.TransferActive);
    const bool ended = CheckWritten(link.Written, file);
    if (code == 0) FUZZ_CHECK(ended);
    return 0;
}
