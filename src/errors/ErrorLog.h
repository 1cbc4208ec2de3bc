// A controller's error log: finding the error blocks in its text and reading their numbers
// (error, axis, reason, line, board status, and per axis status, hardware status, position,
// position error and encoder position).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/TextUtils.h"

class QIODevice;

namespace orbiqa {

// One error block. Per-axis values are indexed by column -1..4 through At(); column -1 takes
// the values of axes without a column and is never shown.
struct ErrorInfo {
    int32_t Board = 0;
    int32_t StartPos = 0;
    int32_t EndPos = 0;
    int32_t EC = 0;
    int32_t EA = 0;
    int32_t RC = 0;
    int32_t EL = 0;
    int32_t CtrlStat = 0;
    // The block reached its encoder line; a block cut short has only what its lines held.
    bool Complete = false;
    // When the controller wrote it: what follows " at " on its "Error:" line; may be empty.
    std::string Time;
    using Axes = std::array<int32_t, 6>;
    Axes Sta{}, Hws{}, Pos{}, Err{}, Enc{};

    static int32_t& At(Axes& axes, int column) { return axes[size_t(column + 1)]; }
    static int32_t At(const Axes& axes, int column) { return axes[size_t(column + 1)]; }
};

// The axis names of the log, in the order their items are read.
enum AxisName { axT, axR, axR1, axR2, axZ, axY, axK, axC, axV1, AxisNameCount };

class TErrorLog {
public:
    TErrorLog() { SetAxisLayout(0); AxisCount = -1; }

    // Reads the lines (without their line ends) and finds the error blocks.
    void FindErrors(const std::vector<std::string>& lines);
    void FindErrors(const std::string& text) { FindErrors(SplitLines(text)); }
    // The same a line at a time: Begin, Read for each line, Finish. With OnBlock set, each
    // block goes there once it is read (complete, or cut short by the next block or the end)
    // and neither Errors nor LineStarts grow: memory does not depend on the log's size.
    void Begin();
    void Read(const std::string& line);
    void Finish();
    std::function<void(const ErrorInfo&)> OnBlock;
    // The number of error blocks in a text read from in, without decoding them.
    static int64_t CountBlocks(QIODevice& in);
    // Columns and group captions for a layout kind: 0 standard, 1 dual-arm, 2 with yaw; 10, 20
    // and 30 add K, C or V1 in the next free column (five at most).
    void SetAxisLayout(int kind);


    std::vector<ErrorInfo> Errors;
    int Current = -1;
    int AxisCount = -1;
    int AxisColumn[AxisNameCount];
    std::string GroupCaption[5] = {"Axis T", "Axit R", "Axis Z", "Axis K", "Axis 5"};
    int32_t TextLength = 0;
    // Offset of each line's start, counting every line end as two characters.
    std::vector<int32_t> LineStarts;

private:
    void ReadLine(const std::string& line, int32_t offset, int32_t next);
    void CloseBlock();

    ErrorInfo Working;       // the block being read
    bool BlockOpen = false;  // Working has begun and was not handed over yet
    bool LayoutSet = false;
    int32_t Offset = 0;
};

// A log's bytes made ready to be shown: its lines joined by single LFs (the block padding at
// its end gone), where each line starts in that text, and its error blocks. Made in the
// bytes' own memory, without copies: a log of many megabytes takes little more than its size.
struct PreparedLog {
    std::string Text;
    std::vector<int32_t> Starts;
    TErrorLog Log;
    bool Cancelled = false;
};
// cancel (set from another thread) ends the work early with Cancelled; progress is told the
// part done, in thousandths, now and then.
PreparedLog PrepareLog(std::string bytes, const std::atomic<bool>* cancel = nullptr,
                       const std::function<void(int)>& progress = {});

// The text without its leading blanks and "=" characters.
std::string RemoveSpace(const std::string& text);

// The explanations of the numbers of an error block.
std::string ErrorTextEc(int32_t ec, int32_t rc);
std::string ErrorTextSta(int32_t word);
std::string ErrorTextHws(int32_t word);
std::string ErrorText628(int32_t word);
// "2 (Z)": the error axis with its letter.
std::string ErrorAxisText(int32_t ea);
// Eight upper-case hexadecimal digits.
std::string Hex8(int32_t value);

}  // namespace orbiqa
