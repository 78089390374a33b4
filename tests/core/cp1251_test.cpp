/*
 * Checks the conversion between code page 1251 bytes and Unicode text in both directions. The
 * table is first compared byte by byte with what iconv gives, then all 256 byte values go through
 * decoding and encoding together. Short samples and characters that have no byte cover the rest.
 */
#include "cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The C library's own converter for the code page, as an independent reading of the table.
char32_t systemCp1251(unsigned char byte)
{
    // Naming the byte order keeps iconv from putting a byte-order mark in front, so the single
    // character fills the four bytes of out exactly.
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    if (cd == iconv_t(-1))
        return 0xFFFFFFFF;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char *inp = in;
    char *outp = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1, outLeft = 4;
    const std::size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (done == std::size_t(-1))
        return 0xFFFFFFFF;
    // Lowest byte first: 0xC0 is U+0410, which arrives as 10 04 00 00 and joins to 0x10 | 0x04 <<
    // 8 = 0x410.
    return char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

} // namespace

TEST(Cp1251, EveryDefinedByteReadsAsTheSystemConverterReadsIt)
{
    ASSERT_EQ(systemCp1251('A'), U'A') << "no CP1251 converter on this system";
    int compared = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x98)
            continue; // no character in the code page
        SCOPED_TRACE(byte);
        EXPECT_EQ(char32_t(cp1251ToUnicode(static_cast<unsigned char>(byte))), systemCp1251(byte));
        ++compared;
    }
    EXPECT_EQ(compared, 255);
}

TEST(Cp1251, EveryByteIsWrittenBackAsItWasRead)
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const QString text = decodeCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(encodeCp1251(text), all);
    EXPECT_EQ(text[0x98].unicode(), 0x98) << "the byte without a character keeps a stand-in of its own";
}

TEST(Cp1251, RussianLettersAndSigns)
{
    // clang-format off
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {"\xC0\xC1",         QStringLiteral("АБ")},
        {"\xDF\xE0\xFF",     QStringLiteral("Яая")},
        {"\xA8\xB8\xB9",     QStringLiteral("Ёё№")},
        {"0100",             QStringLiteral("0100")},
        {"\x88\x96 \xB0",    QStringLiteral("€– °")},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(decodeCp1251(c.bytes), c.text);
        EXPECT_EQ(encodeCp1251(c.text), c.bytes);
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // These letters are U+00C0 and U+00C1, the same numbers as the bytes of АБ, so an encoder that
    // merely kept the low byte would write those bytes instead of question marks.
    EXPECT_EQ(encodeCp1251(QStringLiteral("ÀÁ")), QByteArray("??"));
    EXPECT_EQ(encodeCp1251(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}
