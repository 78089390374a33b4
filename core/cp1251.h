#pragma once
// Windows-1251, the single-byte Cyrillic code page that the settings file's lines are kept in: a
// line's bytes become the text that labels and messages show, and that text goes back to the same
// bytes when the file is written.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The characters of the bytes 80..BF hexadecimal. 98 is no character in the code page; it stands
// for the control character U+0098, so that a line holding it is still written back unchanged.
// clang-format off
inline constexpr std::array<char16_t, 64> Cp1251High = {
    // 80..8F
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    // 90..9F
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    // A0..AF
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    // B0..BF
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};
// clang-format on

// The character a byte of the code page stands for. Bytes below 80 are ASCII; C0..FF are the
// Russian alphabet А..я in order.
constexpr char16_t cp1251ToUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char16_t(u'\u0410' + (byte - 0xC0));
    return Cp1251High[byte - 0x80];
}

// The byte that stands for a character, none for a character that the code page lacks.
constexpr std::optional<unsigned char> unicodeToCp1251(char16_t character)
{
    if (character < 0x80)
        return static_cast<unsigned char>(character);
    if (character >= u'\u0410' && character <= u'\u044F')
        return static_cast<unsigned char>(0xC0 + (character - u'\u0410'));
    for (std::size_t i = 0; i < Cp1251High.size(); ++i)
        if (Cp1251High[i] == character)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// The text that `bytes` hold.
QString decodeCp1251(QByteArrayView bytes);
// The bytes of `text`; a character that the code page lacks becomes "?".
QByteArray encodeCp1251(QStringView text);
