// The UTF-8 check of packet text against the encoding itself: every character from U+0080 to
// U+10FFFF, the surrogates left out, encoded here bit by bit, is exactly the set of sequences of
// its length that pass, wherever a sequence stands in the text (with bytes after it, or at its
// very end); every other sequence is refused at its first byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PacketEncoding.h"

namespace platform {
namespace {

// The bytes of a code point of the given encoded length, by the bit layout of the encoding.
std::string Encode(std::uint32_t code, int length) {
    std::string out;
    switch (length) {
        case 2:
            out += char(0xC0 | (code >> 6));
            break;
        case 3:
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            break;
        default:
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            break;
    }
    out += char(0x80 | (code & 0x3F));
    return out;
}

bool IsSurrogate(std::uint32_t code) {
    return code >= 0xD800 && code <= 0xDFFF;
}

// Index of a sequence of up to three bytes (those after the first).
std::uint32_t Key(const std::string& bytes) {
    std::uint32_t key = 0;
    for (unsigned char c : bytes) key = key << 8 | c;
    return key;
}

// Whether the sequence passes at the end of a text and with text after it, and that a refused one
// is refused at its first byte.
void ExpectChecked(const std::string& sequence, bool valid) {
    for (const std::string& text :
         {"a" + sequence, "a" + sequence + "bcdefghijklmnopq", sequence + "\xE4\xB8\xAD" + "xyz"}) {
        std::size_t badOffset = 99;
        const bool passed = IsValidUtf8(text, badOffset);
        ASSERT_EQ(passed, valid) << "bytes " << std::hex << Key(sequence) << " in a text of "
                                 << std::dec << text.size();
        if (!valid) {
            ASSERT_EQ(badOffset, text[0] == 'a' ? 1u : 0u) << std::hex << Key(sequence);
        }
    }
}

TEST(Utf8CheckTest, EveryTwoByteSequenceIsValidExactlyWhenItEncodesACharacterOfThatLength) {
    std::vector<bool> encoded(1u << 16);
    for (std::uint32_t code = 0x80; code < 0x800; ++code) encoded[Key(Encode(code, 2))] = true;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned next = 0; next <= 0xFF; ++next) {
            const std::string sequence{char(lead), char(next)};
            ExpectChecked(sequence, encoded[Key(sequence)]);
        }
    }
}

TEST(Utf8CheckTest, EveryThreeByteSequenceIsValidExactlyWhenItEncodesACharacterOfThatLength) {
    std::vector<bool> encoded(1u << 24);
    for (std::uint32_t code = 0x800; code < 0x10000; ++code) {
        if (!IsSurrogate(code)) encoded[Key(Encode(code, 3))] = true;
    }
    std::size_t valid = 0;
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned third = 0; third <= 0xFF; ++third) {
                const std::string sequence{char(lead), char(second), char(third)};
                const bool isEncoded = encoded[Key(sequence)];
                valid += isEncoded;
                ExpectChecked(sequence, isEncoded);
            }
        }
    }
    EXPECT_EQ(valid, 0x10000u - 0x800u - 0x800u);  // all of U+0800..U+FFFF but the surrogates
}

TEST(Utf8CheckTest, FourByteSequencesAreValidExactlyWhenTheyEncodeACharacterOfThatLength) {
    // Indexed by the lead byte's low four bits and the three bytes after it.
    std::vector<bool> encoded(std::size_t(16) << 24);
    for (std::uint32_t code = 0x10000; code <= 0x10FFFF; ++code) {
        const std::string bytes = Encode(code, 4);
        encoded[std::size_t((unsigned char)bytes[0] & 0x0F) << 24 | Key(bytes.substr(1))] = true;
    }
    const unsigned tails[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (unsigned lead = 0xF0; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned third : tails) {
                for (unsigned fourth : tails) {
                    const std::string sequence{char(lead), char(second), char(third), char(fourth)};
                    ExpectChecked(
                        sequence,
                        encoded[std::size_t(lead & 0x0F) << 24 | Key(sequence.substr(1))]);
                }
            }
        }
    }
}

TEST(Utf8CheckTest, ALongRunOfCharactersIsCheckedToItsLastByte) {
    std::string run;
    for (std::uint32_t code = 0x4E00; code < 0x4E00 + 40; ++code) run += Encode(code, 3);
    std::size_t badOffset = 0;
    EXPECT_TRUE(IsValidUtf8(run, badOffset));
    for (std::size_t cut = 1; cut < 3; ++cut) {
        const std::string shortened = run.substr(0, run.size() - cut);
        EXPECT_FALSE(IsValidUtf8(shortened, badOffset));
        EXPECT_EQ(badOffset, run.size() - 3);
    }
    std::string broken = run;
    broken[3 * 17 + 1] = 'x';
    EXPECT_FALSE(IsValidUtf8(broken, badOffset));
    EXPECT_EQ(badOffset, 3u * 17);
}

}  // namespace
}  // namespace platform
