/*
 * Checks the controller error-log parser and its text tables. TErrorLog::FindErrors takes one text
 * or a list of lines and fills Errors with one ErrorInfo per block that starts at an "Error:"
 * header. It also keeps Current, AxisCount, GroupCaption and AxisColumn for the axis layout the
 * STA line shows. Begin, Read and Finish feed the same parser a line at a time and hand each
 * finished block to OnBlock. ErrorInfo::At reads one axis column of a block's value arrays, and
 * the ErrorText functions turn codes and status words into the lines a user reads.
 */
#include <gtest/gtest.h>

#include <vector>

#include "errors/ErrorLog.h"

using namespace orbiqa;

namespace {

// A block in the controller's format, with the items given.
std::string Block(int ec, const std::string& sta, const std::string& hws, const std::string& pos,
                  const std::string& enc) {
    // Each block has the six lines the parser looks for, each ended by CR LF; only the ERR line is
    // fixed, so callers vary the STA, HWS, POS and ENC items.
    return "Error: EC=" + std::to_string(ec) + " EA=1 RC=7 EL=120 at 10:22:01\r\n" + "STA(axis): " + sta + "\r\n" +
           "HWS(devic): " + hws + "\r\n" + "POS(units): " + pos + "\r\n" + "ERR(enc.c): T=0 R=-12 Z=3\r\n" +
           "ENC(enc.c): " + enc + "\r\n";
}

// Three axes T, R and Z; STA and HWS values are read as hexadecimal (402 becomes 0x402) while POS
// and ENC stay decimal, and the HWS line ends in the board number and the controller status word.
const std::string Standard = Block(-1, "T=400 R=402 Z=400", "T=10408 R=10408 Z=10408 628:0000B000/01",
                                   "T=1000 R=3500 Z=8500", "T=1001 R=3512 Z=8497");

}  // namespace

// Current points at the last block found, index 2 of 3, which is the block the log opens on.
TEST(ErrorLog, ThreeBlocksOpenOnTheLast) {
    TErrorLog log;
    log.FindErrors("junk before\r\n" + Standard + Block(-91, "T=0 R=0 Z=0", "T=0 R=0 Z=0", "T=1 R=2 Z=3", "T=4 R=5 Z=6") +
                   Block(-13, "T=0 R=0 Z=0", "T=0 R=0 Z=0", "T=7 R=8 Z=9", "T=9 R=8 Z=7"));
    ASSERT_EQ(log.Errors.size(), 3u);
    EXPECT_EQ(log.Current, 2);
    EXPECT_EQ(log.AxisCount, 3);
    const ErrorInfo& first = log.Errors[0];
    EXPECT_EQ(first.StartPos, 13);  // "junk before" and its line end
    EXPECT_EQ(first.EC, -1);
    EXPECT_EQ(first.EA, 1);
    EXPECT_EQ(first.RC, 7);
    EXPECT_EQ(first.EL, 120);
    // Board and CtrlStat come from the "628:0000B000/01" tail of the HWS line; what follows the
    // slash is not checked here.
    EXPECT_EQ(first.Board, 628);
    EXPECT_EQ(first.CtrlStat, 0xB000);
    // Column 1 is axis R: STA R=402 read as hexadecimal.
    EXPECT_EQ(ErrorInfo::At(first.Sta, 1), 0x402);
    EXPECT_EQ(ErrorInfo::At(first.Hws, 2), 0x10408);
    EXPECT_EQ(ErrorInfo::At(first.Pos, 1), 3500);
    // The ERR line is the same in every block, so R is always -12 here.
    EXPECT_EQ(ErrorInfo::At(first.Err, 1), -12);
    EXPECT_EQ(ErrorInfo::At(first.Enc, 2), 8497);
    EXPECT_EQ(first.EndPos, log.Errors[1].StartPos);  // just after its ENC line
    // The working record is not cleared between blocks: the board stays 628.
    EXPECT_EQ(log.Errors[2].Board, 628);
    EXPECT_EQ(log.Errors[2].EC, -13);
    // TextLength ends after the last ENC line and its CR LF: LineStarts.back() is where that line
    // starts, plus its 23 characters, plus 2 for the line end.
    EXPECT_EQ(log.TextLength, int32_t(log.LineStarts.back() + 2 + std::string("ENC(enc.c): T=9 R=8 Z=7").size()));
}

// Each case gives a STA line, the expected axis count and group captions, and for each axis name
// the column it lands in, or -1 for none.
TEST(ErrorLog, AxisLayouts) {
    struct Case {
        const char* sta;
        int count;
        std::vector<std::string> captions;
        int columnOf[AxisNameCount];  // T R R1 R2 Z Y K C V1
    } cases[] = {
        {"T=1 R1=2 R2=3 Z=4", 4, {"Axis T", "Axis R1", "Axis R2", "Axis Z"}, {0, 1, 1, 2, 3, -1, -1, -1, -1}},
        {"T=1 R=2 Z=3 Y=4", 4, {"Axis T", "Axis R", "Axis Z", "Axis Y"}, {0, 1, -1, -1, 2, 3, -1, -1, -1}},
        {"T=1 R=2 Z=3 K=4 C=5 V1=6", 5, {"Axis T", "Axis R", "Axis Z", "Axis K", "Axis C"}, {0, 1, -1, -1, 2, -1, 3, 4, -1}},
        {"T=1 R1=2 R2=3 Z=4 K=5 C=6", 5, {"Axis T", "Axis R1", "Axis R2", "Axis Z", "Axis K"}, {0, 1, 1, 2, 3, -1, 4, -1, -1}},
        {"T=1 R=2 Z=3 V1=6", 4, {"Axis T", "Axis R", "Axis Z", "Axis V1"}, {0, 1, -1, -1, 2, -1, -1, -1, 3}},
    };
    // R1 shares column 1 with R and R2 takes the next one; there are at most five columns, so with
    // K, C and V1 present V1 gets -1, and with R1 and R2 present C gets -1 too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sta);
        TErrorLog log;
        // A header and a STA line are enough to set the layout; no ENC line is needed for it.
        log.FindErrors(std::vector<std::string>{"Error: EC=-1", std::string("STA(axis): ") + c.sta});
        EXPECT_EQ(log.AxisCount, c.count);
        for (int g = 0; g < int(c.captions.size()); ++g) EXPECT_EQ(log.GroupCaption[g], c.captions[size_t(g)]);
        for (int a = 0; a < AxisNameCount; ++a) EXPECT_EQ(log.AxisColumn[a], c.columnOf[a]) << a;
    }
    // Dual-arm: the R1 value is read by the R rule into column 1, R2 into column 2.
    TErrorLog dual;
    // STA digits A, B and C are hexadecimal, so they read as 10, 11 and 12.
    dual.FindErrors(std::vector<std::string>{"Error: EC=-1", "STA(axis): T=1 R1=A R2=B Z=C", "ENC(enc.c): T=1 R1=2 R2=3 Z=4"});
    ASSERT_EQ(dual.Errors.size(), 1u);
    EXPECT_EQ(ErrorInfo::At(dual.Errors[0].Sta, 1), 0xA);
    EXPECT_EQ(ErrorInfo::At(dual.Errors[0].Sta, 2), 0xB);
    // ENC column 3 is Z in the dual-arm layout, so its value is 4.
    EXPECT_EQ(ErrorInfo::At(dual.Errors[0].Enc, 3), 4);
}

TEST(ErrorLog, DamagedTextsAreReadAsFarAsTheyGo) {
    TErrorLog log;
    // A bad value abandons the rest of its line only; items in another order are read too.
    log.FindErrors(std::vector<std::string>{"Error: EC=-1 EA=x RC=7", "STA(axis): T=1 R=zz Z=3", "POS(units): Z=5 T=1",
                                            "HWS(devic): T=1 R=2 Z=3 749:0000FFFF", "ENC(enc.c): T=1 R=2 Z=3"});
    ASSERT_EQ(log.Errors.size(), 1u);
    const ErrorInfo& e = log.Errors[0];
    EXPECT_EQ(e.EC, -1);
    EXPECT_EQ(e.RC, 0);  // after the bad EA
    EXPECT_EQ(ErrorInfo::At(e.Sta, 0), 1);
    // R=zz stops the STA line there, so Z after it keeps 0.
    EXPECT_EQ(ErrorInfo::At(e.Sta, 2), 0);
    // POS items are placed by name, not by their order: Z=5 lands in column 2 though written
    // first.
    EXPECT_EQ(ErrorInfo::At(e.Pos, 2), 5);
    EXPECT_EQ(ErrorInfo::At(e.Pos, 0), 1);
    // A 749 board's status word is read as well: 0000FFFF gives 0xFFFF.
    EXPECT_EQ(e.Board, 749);
    EXPECT_EQ(e.CtrlStat, 0xFFFF);

    // A block cut short (no ENC line) is reported with what its lines held, where it is, as
    // incomplete; a complete block before any "Error:" line is not stored; the last line
    // needs no line end.
    TErrorLog partial;
    // Three kinds of line end appear: CR LF, LF alone and CR alone. The leading ENC line belongs
    // to no block and is dropped. The -91 block is cut off by the next header. The -93 block ends
    // with an ENC line that has no line end of its own.
    partial.FindErrors("ENC(enc.c): T=1 R=2 Z=3\r\nError: EC=-91 EA=2\r\nSTA(axis): T=1 R=2 Z=3\nError: EC=-93\rSTA(axis): T=1 R=2 Z=3\r\nENC(enc.c): T=1 R=2 Z=3");
    ASSERT_EQ(partial.Errors.size(), 2u);
    EXPECT_EQ(partial.Errors[0].EC, -91);
    EXPECT_EQ(partial.Errors[0].EA, 2);
    EXPECT_EQ(ErrorInfo::At(partial.Errors[0].Sta, 1), 2);
    // The -91 block starts after the 23-character ENC line and its CR LF, at 25.
    EXPECT_EQ(partial.Errors[0].StartPos, 25);
    EXPECT_FALSE(partial.Errors[0].Complete);
    EXPECT_EQ(partial.Errors[1].EC, -93);
    EXPECT_TRUE(partial.Errors[1].Complete);

    // Read a line at a time with each block handed over as it ends: the same blocks.
    std::vector<ErrorInfo> handed;
    TErrorLog streamed;
    // When blocks are streamed, they go only to OnBlock, and Errors stays empty.
    streamed.OnBlock = [&handed](const ErrorInfo& e) { handed.push_back(e); };
    // Begin comes before the Reads and Finish after them.
    streamed.Begin();
    for (const char* line : {"Error: EC=-91 EA=2", "STA(axis): T=1 R=2 Z=3", "Error: EC=-93", "ENC(enc.c): T=1 R=2 Z=3",
                             "Error: EC=-1"})
        streamed.Read(line);
    ASSERT_EQ(handed.size(), 2u);  // the last is not over until the text is
    // Finish closes the block still open: the -1 header, which has no lines after it.
    streamed.Finish();
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_FALSE(handed[0].Complete);
    EXPECT_EQ(handed[1].EC, -93);
    EXPECT_TRUE(handed[1].Complete);
    EXPECT_EQ(handed[2].EC, -1);
    EXPECT_FALSE(handed[2].Complete);
    EXPECT_TRUE(streamed.Errors.empty());

    TErrorLog junk;
    std::string binary;
    // 5000 bytes that cycle through every byte value, then 100000 'E' characters on one line:
    // input with no header at all.
    for (int i = 0; i < 5000; ++i) binary += char(i * 37 % 256);
    junk.FindErrors(binary + std::string(100000, 'E') + "\r\n");
    // -1 in both fields means that no block and no axis layout were found.
    EXPECT_EQ(junk.Current, -1);
    EXPECT_EQ(junk.AxisCount, -1);
}

// One error code can carry several texts chosen by the reason code: for -13 and -1 the rc picks
// the line, and any pair not in the table falls back to a text that shows the numbers.
TEST(ErrorTexts, Tables) {
    struct Ec {
        int ec, rc;
        const char* text;
    } ecs[] = {{-121, 0, "User-requested (Ctrl-C) break"}, {-93, 0, "Invalid Trajectory requested"},
               {-91, 0, "Servo loop broken"}, {-90, 0, "Controller to servo device communication error"},
               {-13, 0x3000, "Missing DSP Configuration"}, {-13, 0x2000, "Invalid DSP Configuration"},
               {-13, 0, "Unable to turn servo loop on"}, {-1, 7, "Software limit violated"},
               {-1, 16, "Guard condition met (wafer lost during transport)"}, {-1, 5, "Unknown error -1: Reason 5"},
               {42, 0, "Unknown error: 42"}};
    for (const Ec& c : ecs) EXPECT_EQ(ErrorTextEc(c.ec, c.rc), c.text) << c.ec;

    // Set bits are listed from the lowest up, joined by CR LF.
    EXPECT_EQ(ErrorTextSta((1 << 1) | (1 << 10)), "Forward limit reached\r\nAxis on target position");
    // Bits 4 and 6 have no text, so nothing is shown for them.
    EXPECT_EQ(ErrorTextSta((1 << 4) | (1 << 6)), "");
    // Bit 31 is passed as a negative int32.
    EXPECT_EQ(ErrorTextSta(int32_t(0x80000000u)), "System has no power");
    const char* sta[32] = {};
    sta[0] = "Wait for next index latching", sta[2] = "Reverse limit reached", sta[3] = "Index pulse detected";
    sta[5] = "Exceeding position error", sta[7] = "Motor OFF", sta[8] = "Multiple latches, and more are present";
    sta[9] = "Stop caused by position error", sta[11] = "Velocity mode", sta[16] = "User command error";
    sta[17] = "Macro execution error", sta[18] = "Emergency stop pressed", sta[19] = "Hardware servo loop error";
    sta[23] = "Guard condition evaluates to false", sta[27] = "User macro is running";
    sta[28] = "628r board at GFault condition", sta[29] = "User wants a break", sta[30] = "No initialization of boards";
    // Only the bits that have a text in the table are checked, one bit at a time.
    for (int bit = 0; bit < 32; ++bit) {
        if (!sta[bit]) continue;
        EXPECT_EQ(ErrorTextSta(int32_t(1u << bit)), sta[bit]) << bit;
    }

    // Builds a status word from a list of bit numbers, returned as the int32 the text functions
    // take.
    auto bits = [](std::initializer_list<int> list) {
        uint32_t w = 0;
        for (int b : list) w |= 1u << b;
        return int32_t(w);
    };
    struct Hws {
        int32_t word;
        const char* text;
    } hws[] = {{bits({16, 3, 10}), "Servo On"},
               {bits({16, 3}), "Axis Off"},
               {bits({16, 0, 4, 8, 5}), "Stopped"},
               {bits({16, 0, 4, 8, 6}), "Stopped"},
               {bits({16, 0, 4, 8}), "Overload"},
               {bits({16, 0, 4, 6}), "Encoder Error"},
               {bits({16, 0, 3, 4}), "Position Error"},
               {bits({0, 3, 5, 6, 8}), "Axis Off"},
               {bits({0}), "ErrHALL"},
               {bits({8}), "ErrEEPROM"},
               {bits({0, 3, 6, 8}), "Axis OFF\r\nSystem Stop"},
               {bits({0, 4, 5, 8}), "Axis OFF\r\nSystem Stop"},
               {0, ""},
               {bits({16}), "Unexplained bits: 16"},
               {0x00010419, "Unexplained bits: 0 3 4 10 16"}};
    // A word is matched as a whole pattern: adding bit 5 or bit 6 to 16, 0, 4, 8 turns Overload
    // into Stopped. A word that no pattern explains lists its set bits, so 0x00010419 gives 0 3 4
    // 10 16; zero gives nothing.
    for (const Hws& c : hws) EXPECT_EQ(ErrorTextHws(c.word), c.text) << std::hex << c.word;

    // In these cases Servo Reset appears exactly when bit 22 is clear, and it comes before the
    // other lines.
    EXPECT_EQ(ErrorText628(0), "Servo Reset");
    EXPECT_EQ(ErrorText628(bits({22, 19})), "Overheat");
    EXPECT_EQ(ErrorText628(bits({11, 19})), "Servo Reset\r\nMotor Short\r\nOverheat");
    EXPECT_EQ(ErrorText628(bits({22, 12, 13, 10})), "Emergency Stop\r\nAc Down\r\nOutput Short");
    EXPECT_EQ(ErrorText628(bits({22, 20})), "Emergency Stop");

    EXPECT_EQ(ErrorAxisText(2), "2 (Z)");
    EXPECT_EQ(ErrorAxisText(3), "3 (K)");
    // An axis number beyond the known names gives empty parentheses.
    EXPECT_EQ(ErrorAxisText(7), "7 ()");
    EXPECT_EQ(ErrorAxisText(-1), "-1 (T)");
    EXPECT_EQ(Hex8(0x402), "00000402");
    // Negative values print as their 32-bit two's complement.
    EXPECT_EQ(Hex8(-1), "FFFFFFFF");
    // Leading blanks and equal signs are dropped; the blank inside the text stays.
    EXPECT_EQ(RemoveSpace(" = =x y"), "x y");
}

// A prealigner writes C first, and its values must land in the same columns as when C is written
// after Z.
TEST(ErrorLog, AxesInTheOrderTheControllerWroteThem) {
    // A prealigner writes C, R, Z; a five-axis robot adds C and V1 after K.
    TErrorLog preal;
    preal.FindErrors(std::vector<std::string>{"Error: EC=-1 EA=1 RC=7 EL=9", "STA(axis): C=11 R=12 Z=13",
                                              "POS(units): C=21 R=22 Z=23"});
    ASSERT_EQ(preal.Errors.size(), 1u);
    TErrorLog inOrder;
    inOrder.FindErrors(std::vector<std::string>{"Error: EC=-1 EA=1 RC=7 EL=9", "STA(axis): R=12 Z=13 C=11",
                                                "POS(units): R=22 Z=23 C=21"});
    // Columns -1 and 4, outside the three axes, must agree as well.
    for (int column = -1; column <= 4; ++column) {
        EXPECT_EQ(ErrorInfo::At(preal.Errors[0].Sta, column), ErrorInfo::At(inOrder.Errors[0].Sta, column)) << column;
        EXPECT_EQ(ErrorInfo::At(preal.Errors[0].Pos, column), ErrorInfo::At(inOrder.Errors[0].Pos, column)) << column;
    }
    EXPECT_EQ(preal.AxisCount, inOrder.AxisCount);
}
