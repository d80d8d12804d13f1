// texture_pages { page TEXTURE X Y W H [offset XO YO] [crop CW CH] [frame FW FH] [label NAME] ... }
// textures { texture { flags N; mips N; size W H; group_page N; length N
//                      hex HEX... | bytes "text"... | zeros N
//                      | png|qoif|qoifz|raw W H RGBA-HEX... } ... }
#include <cstdint>
#include <map>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Tpag.h"
#include "gamedata/chunks/Txtr.h"
#include "gamedata/ImageEncode.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// 64 MiB, applied to each zeros statement by itself.
constexpr std::uint64_t kMaxImageZeros = std::uint64_t{1} << 26;

// Here and in U32 the range passed to IntegerArg is that of the result type, so the cast loses
// nothing.
std::int16_t S16(const Atom& atom) { return static_cast<std::int16_t>(IntegerArg(atom, INT16_MIN, INT16_MAX)); }
std::uint32_t U32(const Atom& atom) { return static_cast<std::uint32_t>(IntegerArg(atom, 0, UINT32_MAX)); }

// A "RAW " file: width, height and a 0 pixel-format word, then the pixels.
std::vector<std::uint8_t> EncodeRaw(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out = {'R', 'A', 'W', ' '};
  // Each word is stored low byte first, so a width of 256 becomes 00 01 00 00. With the four
  // letters the header is 16 bytes.
  for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0u})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

// Reads the fixed numbers first, then any options in any order, each at most once. Besides filling
// the entry, a label is declared in the context.
TexturePageEntry PageArgs(PackContext& context, const Statement& s) {
  if (s.atoms.size() < 6) throw DescriptionError(s.line, "page takes a texture number and a rectangle X Y W H");
  TexturePageEntry e;
  e.texture = S16(s.atoms[1]);
  e.x = S16(s.atoms[2]);
  e.y = S16(s.atoms[3]);
  // Crop and frame start as the full rectangle: "page 0 10 20 64 32" leaves both at 64 by 32
  // unless an option below replaces them.
  e.width = e.crop_width = e.frame_width = S16(s.atoms[4]);
  e.height = e.crop_height = e.frame_height = S16(s.atoms[5]);
  std::map<std::string, int, std::less<>> seen;
  for (std::size_t i = 6; i < s.atoms.size();) {
    const Atom& key = s.atoms[i];
    if (!seen.try_emplace(key.text, key.line).second) throw DescriptionError(key.line, key.text + " is already given");
    // The number of values serves both the bounds check and the step to the next option, so a new
    // option with another count must be added here.
    const std::size_t values = key.is_word("label") ? 1 : 2;
    if (!key.is_word("offset") && !key.is_word("crop") && !key.is_word("frame") && !key.is_word("label"))
      throw DescriptionError(key.line, "expected offset, crop, frame or label, found '" + key.text + "'");
    // The index of the option's last value must exist: with 8 atoms, an offset at index 6 would
    // need index 8 and is refused.
    if (i + values >= s.atoms.size()) throw DescriptionError(key.line, key.text + " needs " + std::to_string(values) + " values");
    if (key.is_word("label")) {
      e.label = WordArg(s.atoms[i + 1]);
      context.DeclareLabel(*e.label, key.line);
    } else {
      // The references pick the pair of fields to fill. The last choice can only be frame, because
      // other words were refused above.
      std::int16_t& a = key.is_word("offset") ? e.x_offset : key.is_word("crop") ? e.crop_width : e.frame_width;
      std::int16_t& b = key.is_word("offset") ? e.y_offset : key.is_word("crop") ? e.crop_height : e.frame_height;
      a = S16(s.atoms[i + 1]);
      b = S16(s.atoms[i + 2]);
    }
    i += 1 + values;
  }
  return e;
}

// Applies one statement of a texture block. The caller keeps image, has_image and seen across all
// the statements of one texture, so pieces of data join up in the order written.
void PackTextureField(TexturePage& page, std::vector<std::uint8_t>& image, bool& has_image, const Statement& s,
                      std::map<std::string, int, std::less<>>& seen) {
  const Atom& keyword = s.atoms.front();
  ExpectNoBlock(s);
  const bool data = keyword.is_word("hex") || keyword.is_word("bytes") || keyword.is_word("zeros") ||
                    keyword.is_word("png") || keyword.is_word("qoif") || keyword.is_word("qoifz") ||
                    keyword.is_word("raw");
  // Data statements are left out of seen and may repeat: "hex 01", "zeros 2", "hex 02" together
  // give 01 00 00 02. Every other statement may appear once in a texture.
  if (!data && !seen.try_emplace(keyword.text, s.line).second)
    throw DescriptionError(s.line, keyword.text + " is already given");
  if (keyword.is_word("flags")) {
    ExpectArgs(s, 1, 1);
    page.flags = U32(s.atoms[1]);
  } else if (keyword.is_word("mips")) {
    ExpectArgs(s, 1, 1);
    page.mips = U32(s.atoms[1]);
  } else if (keyword.is_word("size")) {
    ExpectArgs(s, 2, 2);
    page.width = U32(s.atoms[1]);
    page.height = U32(s.atoms[2]);
  } else if (keyword.is_word("group_page")) {
    ExpectArgs(s, 1, 1);
    page.group_page = U32(s.atoms[1]);
  } else if (keyword.is_word("length")) {
    ExpectArgs(s, 1, 1);
    page.length = U32(s.atoms[1]);
  } else if (keyword.is_word("hex")) {
    ExpectArgs(s, 1, static_cast<std::size_t>(-1));
    for (std::size_t i = 1; i < s.atoms.size(); ++i) {
      std::vector<std::uint8_t> bytes = HexArg(s.atoms[i]);
      image.insert(image.end(), bytes.begin(), bytes.end());
    }
    has_image = true;
  } else if (keyword.is_word("bytes")) {
    ExpectArgs(s, 1, static_cast<std::size_t>(-1));
    for (std::size_t i = 1; i < s.atoms.size(); ++i) {
      const std::string& text = StringArg(s.atoms[i]);
      // The characters are copied as they are, with no terminating zero between strings or at the
      // end.
      image.insert(image.end(), text.begin(), text.end());
    }
    has_image = true;
  } else if (keyword.is_word("png") || keyword.is_word("qoif") || keyword.is_word("qoifz") || keyword.is_word("raw")) {
    // An image of W x H RGBA pixels, encoded as the page's file.
    ExpectArgs(s, 3, static_cast<std::size_t>(-1));
    // The upper limit of 0xFFFF on both sides keeps the 16-bit casts for EncodeQoif exact, and the
    // lower limit rules out an empty image.
    const int w = static_cast<int>(IntegerArg(s.atoms[1], 1, 0xFFFF));
    const int h = static_cast<int>(IntegerArg(s.atoms[2], 1, 0xFFFF));
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 3; i < s.atoms.size(); ++i) {
      std::vector<std::uint8_t> bytes = HexArg(s.atoms[i]);
      rgba.insert(rgba.end(), bytes.begin(), bytes.end());
    }
    // EncodePng and EncodeQoif receive only a pointer and the dimensions, so the number of bytes
    // must match before they run. A 2 by 3 image needs 24.
    if (rgba.size() != static_cast<std::size_t>(w) * h * 4)
      throw DescriptionError(s.line, keyword.text + " needs " + std::to_string(w * h * 4) + " bytes of pixels, found " +
                                         std::to_string(rgba.size()));
    const std::vector<std::uint8_t> file =
        keyword.is_word("png")     ? EncodePng(std::uint32_t(w), std::uint32_t(h), rgba.data())
        : keyword.is_word("qoif")  ? EncodeQoif(std::uint16_t(w), std::uint16_t(h), rgba.data())
        : keyword.is_word("qoifz") ? EncodeQoif(std::uint16_t(w), std::uint16_t(h), rgba.data(), true)
                                   : EncodeRaw(w, h, rgba);
    // The encoded file is appended like any other data, so hex or bytes statements can put more
    // before or after it.
    image.insert(image.end(), file.begin(), file.end());
    has_image = true;
    // An explicit size wins in either order: given earlier it is already in seen, given later it
    // overwrites these values. Without one, the last encoded image sets the size.
    if (!seen.count("size")) page.width = static_cast<std::uint32_t>(w), page.height = static_cast<std::uint32_t>(h);
  } else if (keyword.is_word("zeros")) {
    ExpectArgs(s, 1, 1);
    image.resize(image.size() + IntegerArg(s.atoms[1], 0, kMaxImageZeros), 0);
    // Set even for "zeros 0", which makes an image that is present but empty, unlike a texture
    // with no data statement.
    has_image = true;
  } else {
    throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in a texture");
  }
}

} // namespace

void PackTexturePages(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::vector<TexturePageEntry> entries;
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    if (!inner.atoms.front().is_word("page"))
      throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in texture_pages");
    entries.push_back(PageArgs(context, inner));
  }
  // The chunk is added only once every entry has been read, so a faulty page throws before TPAG is
  // begun. Entries keep the order of the page statements.
  PutTpag(context.writer().add_chunk("TPAG"), entries);
}

void PackTextures(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::vector<TexturePage> pages;
  for (const Statement& inner : statement.block) {
    if (!inner.atoms.front().is_word("texture"))
      throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in textures");
    ExpectArgs(inner, 0, 0);
    TexturePage page;
    std::vector<std::uint8_t> image;
    bool has_image = false;
    // Made anew for each texture, so the rule against repeats holds within one texture and not
    // across the block.
    std::map<std::string, int, std::less<>> seen;
    for (const Statement& field : inner.block) PackTextureField(page, image, has_image, field, seen);
    // Without a data statement page.image keeps its initial state, so PutTxtr can tell a missing
    // image from an empty one.
    if (has_image) page.image = std::move(image);
    pages.push_back(std::move(page));
  }
  PutTxtr(context.writer().add_chunk("TXTR"), pages);
}

} // namespace solvane::gamedata::description
