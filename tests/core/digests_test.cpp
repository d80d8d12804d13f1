/*
 * Checks MD5 and SHA-1 against known digests, computed once from the whole text and once from
 * uneven pieces. A record is reset, fed and finished in that order, and its digest is then read as
 * hex text. The last two tests drive a SHA-1 record into its corrupted state, by input after the
 * result and by a length past the limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Digests.h"

namespace {

std::string Md5Hex(const MD5_CTX& context)
{
    // 32 digits and the terminator: each snprintf writes two digits and a zero, which the next
    // pair overwrites.
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
    return hex;
}

// The words printed high digit first are the usual text of a SHA-1 digest.
std::string Sha1Hex(const SHA1Context& context)
{
    char hex[41];
    for (int i = 0; i < 5; ++i) snprintf(hex + 8 * i, 9, "%08x", context.Message_Digest[i]);
    return hex;
}

struct DigestCase {
    std::string text;
    const char* md5;
    const char* sha1;
};

const DigestCase kCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    // 56 bytes: the padding needs a second block.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Digests, KnownDigestsWholeAndInPieces)
{
    // Piece sizes that cross the 64-byte block edge in every way.
    const uint32_t pieces[] = {1, 63, 64, 65, 0, 7, 1000};
    for (const DigestCase& c : kCases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const auto length = static_cast<uint32_t>(c.text.size());
        MD5_CTX md5;
        MD5Init(&md5);
        MD5Update(&md5, c.text.data(), length);
        // The bit count is split over two 32-bit words, low word first: 1000000 bytes give 8000000
        // in count[0] and 0 in count[1].
        EXPECT_EQ(uint64_t(md5.count[1]) << 32 | md5.count[0], uint64_t(length) * 8);
        MD5Final(&md5);
        EXPECT_EQ(Md5Hex(md5), c.md5);

        SHA1Context sha;
        SHA1Reset(&sha);
        SHA1Input(&sha, c.text.data(), length);
        EXPECT_EQ(sha.Length_Low, length * 8);
        ASSERT_EQ(SHA1Result(&sha), 1);
        EXPECT_EQ(Sha1Hex(sha), c.sha1);

        // The same records reused, fed piece by piece.
        MD5Init(&md5);
        SHA1Reset(&sha);
        size_t at = 0;
        for (size_t i = 0; at < c.text.size(); ++i) {
            // The sizes repeat in a cycle and the last piece is clamped to what is left, so abc
            // goes in as 1 and then 2 bytes. The zero size adds nothing, but i still moves on. The
            // empty text skips the loop and is finished without any input call.
            uint32_t n = std::min<uint32_t>(pieces[i % std::size(pieces)], length - static_cast<uint32_t>(at));
            MD5Update(&md5, c.text.data() + at, n);
            SHA1Input(&sha, c.text.data() + at, n);
            at += n;
        }
        MD5Final(&md5);
        EXPECT_EQ(Md5Hex(md5), c.md5);
        ASSERT_EQ(SHA1Result(&sha), 1);
        EXPECT_EQ(Sha1Hex(sha), c.sha1);
    }
}

TEST(Digests, Sha1InputAfterResultCorruptsTheRecord)
{
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, "abc", 3);
    ASSERT_EQ(SHA1Result(&sha), 1);
    ASSERT_EQ(SHA1Result(&sha), 1); // finishing twice keeps the digest
    EXPECT_EQ(Sha1Hex(sha), kCases[1].sha1);

    SHA1Input(&sha, "", 0); // nothing added, nothing wrong
    EXPECT_EQ(SHA1Result(&sha), 1);
    // One real byte after the result marks the record, and SHA1Result then returns 0 instead of 1.
    SHA1Input(&sha, "d", 1);
    EXPECT_EQ(sha.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&sha), 0);

    SHA1Reset(&sha); // a reset record works again
    SHA1Input(&sha, "abc", 3);
    ASSERT_EQ(SHA1Result(&sha), 1);
    EXPECT_EQ(Sha1Hex(sha), kCases[1].sha1);
}

TEST(Digests, Sha1LengthPastTheLimitCorrupts)
{
    SHA1Context sha;
    SHA1Reset(&sha);
    // The two words together hold 2^64 - 8, so the first of the two bytes brings the count to
    // 2^64, which no longer fits.
    sha.Length_Low = 0xFFFFFFF8u; // one byte short of 2^64 bits
    sha.Length_High = 0xFFFFFFFFu;
    SHA1Input(&sha, "ab", 2);
    EXPECT_EQ(sha.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&sha), 0);
}

} // namespace
