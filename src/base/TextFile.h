// The bytes of a text file as lines and back. Texts are 8-bit; a line ends at CR LF, a lone
// CR or a lone LF. The file's own line end and whether its last line has one are kept, so
// that lines read and written again give the bytes that were read.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QIODevice;

namespace orbiqa {

struct TextLayout {
    std::string LineEnd = "\r\n";  // the first line end of the file; CR LF for a new text
    bool FinalLineEnd = true;      // the last line ends with a line end
};

struct TextLines {
    std::vector<std::string> Lines;
    TextLayout Layout;
};

TextLines ReadTextLines(const std::string& bytes);
std::string WriteTextLines(const std::vector<std::string>& lines, const TextLayout& layout);

// A file received in 128-byte blocks ends with its last block's padding: a run of 0x1A. The
// bytes without that run; a 0x1A anywhere else is text and stays.
std::string WithoutBlockPadding(std::string bytes);

// Reads the text in in pieces and hands each line (without its line end) to line, as
// ReadTextLines splits them, until line returns false or the text ends; the block padding at
// the end of the text is not handed over. Memory does not grow with the text. False when line
// stopped it.
bool ReadTextLinesFrom(QIODevice& in, const std::function<bool(const std::string&)>& line);

}  // namespace orbiqa
