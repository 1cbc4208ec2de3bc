// A file from the target (TConnection::ReceiveFile) from a sender that sends anything at any
// time: the input is the script of the fake link. The transfer ends with one of its result
// codes; it writes nothing but its control bytes; a file received is whole blocks; a failed
// one leaves the earlier file as it was.
#include <QFile>

#include "FakeLink.h"
#include "FuzzSupport.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallSilentPrompts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t earlier[] = "the copy of an earlier transfer";
    const std::string path = WriteScratchFile("received.dat", earlier, sizeof earlier - 1);

    ScopedVirtualClock clock;
    FakeLink link(data, size, clock);
    const int code = link.ReceiveFile(path, "FUZZ.DAT");
    FUZZ_CHECK(code == 0 || code == -1 || code == -4 || code == -5 || code == -6 || code == -7 || code == -8);
    FUZZ_CHECK(link.TransferResult == TConnection::TransferResultText(code));
    FUZZ_CHECK(!link.TransferActive);
    FUZZ_CHECK(link.Written.find_first_not_of(std::string("\x06\x15\x18", 3)) == std::string::npos);

    QFile file(QString::fromStdString(path));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (code == 0) {
        FUZZ_CHECK(bytes.size() == qsizetype(link.BlockCount) * 128);
        FUZZ_CHECK(link.Served().find(bytes.left(128).toStdString()) != std::string::npos);
    } else {
        FUZZ_CHECK(bytes == QByteArray(reinterpret_cast<const char*>(earlier), sizeof earlier - 1));
    }
    return 0;
}
