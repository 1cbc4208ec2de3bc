// "orbiqa-cli seq FILE": a sequence run on the target by the sequencer's engine, its lines and
// replies on stdout, pass and status times as it goes.
#pragma once

#include <string>
#include <vector>

namespace orbiqa {

class TConnectionObject;

struct SequenceOptions {
    std::string Path;
    int Passes = 1;  // 0: until interrupted
    int Mode = -1;   // -1: the preference
    std::string LogPath;
};

// Parses the arguments after "seq"; an empty text, or the usage error.
std::string ParseSequenceOptions(const std::vector<std::string>& args, SequenceOptions& options);
// Runs the sequence on an identified target; the exit code.
int RunSequence(TConnectionObject& target, const SequenceOptions& options);

}  // namespace orbiqa
