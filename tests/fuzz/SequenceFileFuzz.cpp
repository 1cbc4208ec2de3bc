// The sequence file reader: any file is read into lines (TSequenceEngine::Load) and every
// line taken apart (SequenceLine::Parse) as a run does it.
#include "FuzzSupport.h"
#include "tools/TSequenceEngine.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("sequence.txt", data, size);
    TSequenceEngine engine([] { return int64_t(0); }, [](int) {});
    FUZZ_CHECK(engine.Load(path));
    FUZZ_CHECK(engine.NextLine == 0);
    for (const std::string& raw : engine.Lines) {
        FUZZ_CHECK(raw.find_first_of("\r\n") == std::string::npos);
        const SequenceLine line = SequenceLine::Parse(raw);
        FUZZ_CHECK(line.Text == (line.OwnReply ? raw.substr(1) : raw));
        FUZZ_CHECK(line.Text.compare(0, line.Echo.size(), line.Echo) == 0);
        if (line.What == SequenceLine::Command) {
            FUZZ_CHECK(line.Text.compare(0, line.Send.size(), line.Send) == 0);
            FUZZ_CHECK(line.HasOptions == (line.Text.find('!') != std::string::npos));
        } else {
            FUZZ_CHECK(line.Send.empty() && !line.HasOptions);
        }
    }
    return 0;
}
