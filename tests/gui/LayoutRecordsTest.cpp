// The records of the layout file, byte for byte.
#include <QBuffer>

#include <gtest/gtest.h>

#include "shell/LayoutRecords.h"

using namespace orbiqa;

TEST(LayoutRecords, ShortStringsAndPlacements) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(WriteShortString(buffer, "VER 1.0.0.1"));
    ASSERT_TRUE(WriteShortString(buffer, std::string(300, 'x')));  // cut to 255
    WindowPlacement out{-10, 20, 300, 400, 2};
    ASSERT_TRUE(WriteWindowPlacement(buffer, out));
    const QByteArray bytes = buffer.data();
    // Twelve bytes for the first string (one length byte, then its eleven characters) and 256 for
    // the second (one length byte, then 255 characters), so the placement starts at offset 268.
    ASSERT_EQ(bytes.size(), 12 + 256 + WindowPlacementSize);
    EXPECT_EQ(uint8_t(bytes[0]), 11);
    EXPECT_EQ(bytes.mid(12 + 256, 4), QByteArray("\xF6\xFF\xFF\xFF", 4));  // little-endian -10

    buffer.seek(0);
    std::string s;
    ASSERT_TRUE(ReadShortString(buffer, s));
    EXPECT_EQ(s, "VER 1.0.0.1");
    ASSERT_TRUE(ReadShortString(buffer, s));
    EXPECT_EQ(s.size(), 255u);
    WindowPlacement in;
    ASSERT_TRUE(ReadWindowPlacement(buffer, in));
    // The negative value survives the round trip, so the placement's sign is kept through the
    // bytes.
    EXPECT_EQ(in.Top, -10);
    EXPECT_EQ(in.Width, 400);
    EXPECT_EQ(in.State, 2);
    EXPECT_FALSE(ReadWindowPlacement(buffer, in));  // the stream has ended

    QBuffer cut;
    // The length byte promises five characters but only two follow, so the read must fail rather
    // than return a shorter string.
    cut.setData(QByteArray("\x05" "ab", 3));
    cut.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadShortString(cut, s));
}
