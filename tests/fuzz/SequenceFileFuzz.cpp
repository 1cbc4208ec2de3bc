// The sequence file reader: any file is read into lines (TSequenceEngine::Load) and every
// line taken apart (SequenceLine::Parse) as a run does it.
#include "FuzzSupport.h"
#include "tools/TSequenceEngine.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("sequence.txt", data, size);
    TSequenceEngine engine([] { return int64_t(0); }, [](int) {});
    // A file is refused only with a reason, and then with no lines half taken.
    if (!engine.Load(path)) {
        FUZZ_CHECK(!engine.LoadError.empty());
        FUZZ_CHECK(engine.Lines.empty() && engine.FileLines.empty());
        return 0;
    }
    FUZZ_CHECK(engine.NextLine == 0);
    FUZZ_CHECK(engine.FileLines.size() == engine.Lines.size());
    for (size_t i = 0; i < engine.Lines.size(); ++i) {
        const std::string& raw = engine.Lines[i];
        FUZZ_CHECK(raw.find_first_of("\r\n") == std::string::npos);
        // The file's line numbers rise, within the file's count.
        FUZZ_CHECK(engine.FileLines[i] >= (i == 0 ? 1 : engine.FileLines[i - 1] + 1));
        FUZZ_CHECK(engine.FileLines[i] <= engine.FileLineCount);
        const SequenceLine line = SequenceLine::Parse(raw);
        // Only lines that run are kept, and none that cannot run.
        FUZZ_CHECK(line.What == SequenceLine::Command || line.What == SequenceLine::Marker);
        FUZZ_CHECK(line.Error.empty());
        for (const std::optional<int>& option : {line.Delay, line.Period, line.TimeOut})
            FUZZ_CHECK(!option || (*option >= 0 && *option <= MaxSequenceMs));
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
