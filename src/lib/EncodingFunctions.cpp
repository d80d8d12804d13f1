// Base64 of texts and MD5 and SHA-1 digests of texts and files, as script
// strings. The "unicode" digests hash the text as 16-bit little-endian
// units, a code point past 0xFFFF as its low then its high half (not a
// surrogate pair), which digests stored by games depend on.
#include <cstdio>
#include <cstring>

#include "core/Base64.h"
#include "core/Digests.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/EncodingFunctions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The one text argument, or null (with a script error) when it is missing.
const char* TextArgument(const char* name, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("%s :: takes 1 argument", name);
        return nullptr;
    }
    return QXGetString(args, 0);
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = TextArgument("base64_encode", argc, args);
    if (!text) return;
    const size_t n = strlen(text);
    const size_t capacity = Base64EncodedCapacity(n);
    char* out = AllocText(capacity);
    const size_t length = Base64Encode(reinterpret_cast<const uint8_t*>(text), n, out);
    AdoptStringResult(result, out, length, capacity);
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = TextArgument("base64_decode", argc, args);
    if (!text) return;
    const size_t capacity = strlen(text) * 3 / 4 + 4;
    char* out = AllocText(capacity);
    const size_t written = Base64Decode(text, reinterpret_cast<uint8_t*>(out));
    out[written] = '\0';
    // A string ends at its first zero byte, so decoded data stops there.
    AdoptStringResult(result, out, strlen(out), capacity);
}

// Feeds the text's 16-bit units to feed, a few at a time.
template <typename Feed>
void FeedUnits(const char* text, Feed feed)
{
    uint8_t block[256];
    size_t held = 0;
    auto put = [&](uint32_t unit) {
        if (held + 2 > sizeof block) {
            feed(block, held);
            held = 0;
        }
        block[held++] = uint8_t(unit);
        block[held++] = uint8_t(unit >> 8);
    };
    for (const char* p = text;;) {
        const uint32_t c = utf8_extract_char(&p);
        if (c == 0) break;
        put(c & 0xFFFF);
        if (c >= 0x10000) put(c >> 16);
    }
    if (held) feed(block, held);
}

// The digests take 32-bit lengths, so longer inputs go in pieces.
template <typename Update>
void FeedInPieces(const void* bytes, size_t n, Update update)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const uint32_t take = n > 0x40000000u ? 0x40000000u : uint32_t(n);
        update(p, take);
        p += take;
        n -= take;
    }
}

class Md5 {
public:
    Md5() { MD5Init(&m_context); }
    void Feed(const void* bytes, size_t n) { FeedInPieces(bytes, n, [&](const uint8_t* p, uint32_t k) { MD5Update(&m_context, p, k); }); }
    void Finish(RValue& result)
    {
        MD5Final(&m_context);
        char text[33];
        for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", m_context.digest[i]);
        SetStringResult(result, text, 32);
    }

private:
    MD5_CTX m_context;
};

class Sha1 {
public:
    Sha1() { SHA1Reset(&m_context); }
    void Feed(const void* bytes, size_t n) { FeedInPieces(bytes, n, [&](const uint8_t* p, uint32_t k) { SHA1Input(&m_context, p, k); }); }
    void Finish(RValue& result)
    {
        SHA1Result(&m_context);
        char text[41];
        for (int i = 0; i < 5; ++i) snprintf(text + 8 * i, 9, "%08x", unsigned(m_context.Message_Digest[i]));
        SetStringResult(result, text, 40);
    }

private:
    SHA1Context m_context;
};

template <typename Digest>
void DigestUtf8(const char* name, RValue& result, int argc, RValue* args)
{
    const char* text = TextArgument(name, argc, args);
    if (!text) return;
    Digest digest;
    digest.Feed(text, strlen(text));
    digest.Finish(result);
}

template <typename Digest>
void DigestUnicode(const char* name, RValue& result, int argc, RValue* args)
{
    const char* text = TextArgument(name, argc, args);
    if (!text) return;
    Digest digest;
    FeedUnits(text, [&](const uint8_t* bytes, size_t n) { digest.Feed(bytes, n); });
    digest.Finish(result);
}

// A name in neither area gives the empty string. A save-area file that
// exists but does not open gives the digest of no bytes.
template <typename Digest>
void DigestFile(const char* name, RValue& result, int argc, RValue* args)
{
    const char* fileName = TextArgument(name, argc, args);
    if (!fileName) return;
    bool inSaveArea = false;
    if (FILE* file = FileArea_OpenSaveFile(fileName, &inSaveArea)) {
        Digest digest;
        uint8_t block[2048];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0) digest.Feed(block, got);
        fclose(file);
        digest.Finish(result);
        return;
    }
    if (inSaveArea) {
        Digest().Finish(result);
        return;
    }
    uint32_t length = 0;
    if (char* data = FileArea_ReadBundleFile(fileName, &length)) {
        Digest digest;
        digest.Feed(data, length);
        MemoryManager::Free(data);
        digest.Finish(result);
        return;
    }
    SetStringResult(result, "", 0);
}

void F_Md5Utf8(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestUtf8<Md5>("md5_string_utf8", r, argc, args); }
void F_Md5Unicode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestUnicode<Md5>("md5_string_unicode", r, argc, args); }
void F_Md5File(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestFile<Md5>("md5_file", r, argc, args); }
void F_Sha1Utf8(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestUtf8<Sha1>("sha1_string_utf8", r, argc, args); }
void F_Sha1Unicode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestUnicode<Sha1>("sha1_string_unicode", r, argc, args); }
void F_Sha1File(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { DigestFile<Sha1>("sha1_file", r, argc, args); }

} // namespace

void AddEncodingFunctions()
{
    Function_Add("base64_encode", F_Base64Encode, 1, true);
    Function_Add("base64_decode", F_Base64Decode, 1, true);
    Function_Add("md5_string_utf8", F_Md5Utf8, 1, true);
    Function_Add("md5_string_unicode", F_Md5Unicode, 1, true);
    Function_Add("md5_file", F_Md5File, 1, true);
    Function_Add("sha1_string_utf8", F_Sha1Utf8, 1, true);
    Function_Add("sha1_string_unicode", F_Sha1Unicode, 1, true);
    Function_Add("sha1_file", F_Sha1File, 1, true);
}
