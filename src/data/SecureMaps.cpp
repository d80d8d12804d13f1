/*
 * Turns a ds_map into device-bound text and back, through a file or a script buffer. Both routes
 * meet in SecureMapEncode and SecureMapDecode, and decoding rebuilds this device's header to
 * compare it with the stored one. The script functions set a default result before they check
 * their arguments, so an early return still leaves a defined answer. AddSecureMapFunctions
 * registers them under their script names.
 */
#include "data/SecureMaps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Base64.h"
#include "core/Digests.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Two digests of five words at eight hex digits each make 2 * 5 * 8 = 80. This must equal the
// length SecureMapHeader produces, since decoding splits the data here.
constexpr size_t kHeaderLength = 80;
constexpr int32_t kBufferText = 13;

// The copy is sized by Message_Digest, so words must be able to hold all of it.
void Digest(const std::string& text, uint32_t words[5])
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, text.data(), uint32_t(text.size()));
    SHA1Result(&context);
    memcpy(words, context.Message_Digest, sizeof context.Message_Digest);
}

// Names from game code stay in the save area (and the bundle for reads).
bool NameAllowed(const char* function, const char* name)
{
    if (SaveFile_NameAllowed(name)) return true;
    QXError("%s :: file name \"%s\" lies outside the save area", function, name ? name : "");
    return false;
}

// The load functions may set their result twice, first -1 and then the loaded map, so the earlier
// value is released before it is replaced.
void SetMapResult(RValue& result, int32_t index)
{
    RELEASE_RValue(&result);
    SetRef(&result, REF_DS_MAP, index);
}

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result stays 0 on success and on the early returns; -1 means that the write failed.
    SetReal(&result, 0);
    if (!DsArg<void>(args, 0, DS_CLASS_MAP)) return;
    const int32_t map = DsArgumentIndex(args, 0, DS_CLASS_MAP);
    const char* name = QXGetString(args, 1);
    if (!NameAllowed("ds_map_secure_save", name)) return;
    const std::string bytes = SecureMapEncode(map);
    // A save that did not reach the file says so.
    if (!BufferFile_Write(name, bytes.data(), bytes.size())) SetReal(&result, -1);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetMapResult(result, -1);
    const char* name = QXGetString(args, 0);
    if (!NameAllowed("ds_map_secure_load", name)) return;
    uint32_t length = 0;
    // The block read belongs to this function and must outlive the decode, so it is freed only
    // afterwards.
    char* bytes = BufferFile_Read(name, &length);
    if (!bytes) return;
    SetMapResult(result, SecureMapDecode(bytes, length));
    MemoryManager::Free(bytes);
}

// A reference carries its index in the low 32 bits; other values go through the ordinary integer
// conversion.
int32_t BufferIndex(RValue* args)
{
    return args[0].Kind() == VALUE_REF ? int32_t(args[0].v64) : QXGetInt32(args, 0);
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    if (!DsArg<void>(args, 0, DS_CLASS_MAP)) return;
    const int32_t map = DsArgumentIndex(args, 0, DS_CLASS_MAP);
    IBuffer* buffer = GetIBuffer(QXGetInt32(args, 1));
    if (!buffer) {
        SetReal(&result, -1);
        return;
    }
    const std::string text = SecureMapEncode(map);
    RValue value;
    // Creating the string from c_str loses nothing, because hex digits and Base64 contain no zero
    // byte. The temporary value owns the string until it is released after the write.
    value.pRefString = RefString_Create(text.c_str());
    value.flags = 0;
    value.kind = VALUE_STRING;
    SetReal(&result, buffer->Write(kBufferText, &value));
    RELEASE_RValue(&value);
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetMapResult(result, -1);
    IBuffer* buffer = GetIBuffer(BufferIndex(args + 0));
    // A position past the end would make the subtraction below wrap to a huge length. Everything
    // from the position to the end counts as the secure map, and the position is not moved here.
    if (!buffer || buffer->Position() > buffer->Size()) return;
    const size_t length = buffer->Size() - buffer->Position();
    SetMapResult(result, SecureMapDecode(reinterpret_cast<const char*>(buffer->Data()) + buffer->Position(), length));
}

} // namespace

std::string SecureMapHeader()
{
    const std::string id = QXUDID();
    uint32_t first[5], second[5];
    Digest(id, first);
    // The second text is the identifier reversed and then repeated forwards: "abc" becomes
    // "cbaabc".
    Digest(std::string(id.rbegin(), id.rend()) + id, second);
    std::string header;
    char word[9];
    for (int i = 0; i < 5; ++i) {
        // Zero padding keeps each word at eight digits, so 0x1f becomes "0000001f" and the header
        // length never varies. The ninth char of word holds the terminator.
        snprintf(word, sizeof word, "%08x", first[i]);
        header += word;
        snprintf(word, sizeof word, "%08x", second[i]);
        header += word;
    }
    return header;
}

std::string SecureMapEncode(int32_t mapIndex)
{
    char* text = nullptr;
    DSMapToJSON(mapIndex, &text);
    std::string json = text ? text : "{ }";
    if (text) QXStrFree(text);
    // The zero byte is part of the stored data.
    std::vector<char> encoded(Base64EncodedCapacity(json.size() + 1));
    // For the JSON "{ }" this encodes 3 + 1 = 4 bytes into 8 characters, so the whole result is 88
    // characters long.
    const size_t n = Base64Encode(reinterpret_cast<const uint8_t*>(json.c_str()), json.size() + 1, encoded.data());
    return SecureMapHeader() + std::string(encoded.data(), n);
}

int32_t SecureMapDecode(const char* bytes, size_t length)
{
    const std::string header = SecureMapHeader();
    // The length is tested first, so memcmp never reads past short data.
    if (length < kHeaderLength || memcmp(bytes, header.data(), kHeaderLength) != 0) return -1;
    const std::string text(bytes + kHeaderLength, length - kHeaderLength);
    // Four characters decode to at most three bytes, and four spare bytes are added. Eight
    // characters get 8 * 3 / 4 + 4 = 10 bytes for at most six decoded ones. The last byte is then
    // forced to zero, so the JSON text ends inside the vector even if the stored data had no
    // terminator.
    std::vector<uint8_t> json(text.size() * 3 / 4 + 4, 0);
    Base64Decode(text.c_str(), json.data());
    json.back() = 0;
    return JSONToDSMap(reinterpret_cast<const char*>(json.data()), -1);
}

void AddSecureMapFunctions()
{
    // The script functions ignore the argument count they are passed, so the counts here must
    // cover the highest args index each one reads.
    Function_Add("ds_map_secure_save", F_DsMapSecureSave, 2, true);
    Function_Add("ds_map_secure_load", F_DsMapSecureLoad, 1, true);
    Function_Add("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, true);
    Function_Add("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, true);
}
