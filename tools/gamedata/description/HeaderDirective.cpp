// header ["TAG"] { fields }: the header chunk, GEN8 unless a tag is given.
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/chunks/Gen8.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

using Apply = void (*)(Gen8Header&, const Statement&);

// One row per field. PackHeader checks the argument count before it calls apply, so the apply
// functions index the atoms without checks of their own.
struct HeaderField {
  std::string_view name;
  // Both limits count the atoms after the keyword.
  std::size_t min_args;
  std::size_t max_args;
  // With 0 the version check can never fail.
  std::uint8_t min_version; // lowest format version that stores the field
  Apply apply;
};


// Atom 0 is the keyword, so i starts at 1. The caller must make sure that atom i exists.
std::uint32_t U32(const Statement& statement, std::size_t i) {
  return static_cast<std::uint32_t>(IntegerArg(statement.atoms[i], 0, UINT32_MAX));
}

// The bytes may be split over several atoms and are joined in order: four atoms of 4 bytes give
// the same result as one of 16. Only the total is checked, so one byte too few or too many is an
// error.
std::array<std::uint8_t, 16> Bytes16(const Statement& statement) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) {
    std::vector<std::uint8_t> part = HexArg(statement.atoms[i]);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  if (bytes.size() != 16)
    throw DescriptionError(statement.line, statement.atoms[0].text + " needs 16 bytes of hexadecimal, found " +
                                               std::to_string(bytes.size()));
  std::array<std::uint8_t, 16> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

std::uint32_t WindowFlag(const Atom& atom) {
  if (atom.is_word("fullscreen")) return kWindowFullScreen;
  if (atom.is_word("workshop")) return kWindowWorkshop;
  if (atom.is_word("ide")) return kWindowFromIde;
  if (atom.is_word("transparent")) return kWindowTransparent;
  // A word that starts with a digit is taken as a raw mask, which allows bits that have no name
  // here.
  if (atom.is_word() && !atom.text.empty() && (std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0))
    return static_cast<std::uint32_t>(IntegerArg(atom, 0, UINT32_MAX));
  throw DescriptionError(atom.line, "unknown window flag '" + atom.text +
                                        "' (fullscreen, workshop, ide, transparent or a number)");
}

// Names must be unique because FindField returns the first match; otherwise the order of the rows
// has no effect. The lambdas capture nothing, which lets them convert to plain function pointers.
const HeaderField kFields[] = {
    {"debug", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.debug_services = SwitchArg(s.atoms[1]); }},
    {"version", 1, 1, 0,
     [](Gen8Header& h, const Statement& s) { h.version = static_cast<std::uint8_t>(IntegerArg(s.atoms[1], 0, 255)); }},
    {"name", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.name = OptionalStringArg(s.atoms[1]); }},
    {"config", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.config = OptionalStringArg(s.atoms[1]); }},
    {"max_instance_id", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.max_instance_id = U32(s, 1); }},
    {"max_tile_id", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.max_tile_id = U32(s, 1); }},
    {"game_id", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.game_id = U32(s, 1); }},
    {"guid", 1, kMany, 0, [](Gen8Header& h, const Statement& s) { h.guid = Bytes16(s); }},
    {"project", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.project = OptionalStringArg(s.atoms[1]); }},
    {"window", 2, 2, kGen8WindowVersion,
     [](Gen8Header& h, const Statement& s) {
       h.window_width = U32(s, 1);
       h.window_height = U32(s, 2);
     }},
    {"window_flags", 0, kMany, kGen8WindowVersion,
     [](Gen8Header& h, const Statement& s) {
       // Starts from zero instead of the default in the header, so the statement replaces the
       // flags. Without arguments it sets none; with several, their bits are combined.
       h.window_flags = 0;
       for (std::size_t i = 1; i < s.atoms.size(); ++i) h.window_flags |= WindowFlag(s.atoms[i]);
     }},
    {"checksum", 1, 1, 0, [](Gen8Header& h, const Statement& s) { h.checksum = U32(s, 1); }},
    {"digest", 1, kMany, 0, [](Gen8Header& h, const Statement& s) { h.digest = Bytes16(s); }},
    {"build_time", 1, 1, 0,
     [](Gen8Header& h, const Statement& s) { h.build_time = IntegerArg(s.atoms[1], 0, ~std::uint64_t{0}); }},
    {"display_name", 1, 1, kGen8DisplayNameVersion,
     [](Gen8Header& h, const Statement& s) { h.display_name = OptionalStringArg(s.atoms[1]); }},
    {"speed", 1, 1, kGen8GameSpeedVersion, [](Gen8Header& h, const Statement& s) { h.game_speed = FloatArg(s.atoms[1]); }},
    {"function_classes", 1, 1, kGen8FunctionClassesVersion,
     [](Gen8Header& h, const Statement& s) { h.function_classes = FieldArg(s.atoms[1], 64); }},
    {"app_id", 1, 1, kGen8AppIdVersion, [](Gen8Header& h, const Statement& s) { h.app_id = U32(s, 1); }},
    {"debugger_port", 1, 1, kGen8DebuggerPortVersion,
     [](Gen8Header& h, const Statement& s) { h.debugger_port = U32(s, 1); }},
    {"room_order", 0, kMany, 0,
     [](Gen8Header& h, const Statement& s) {
       // The list may be empty, which PackHeader then reports the same way as a missing
       // room_order.
       h.room_order.clear();
       for (std::size_t i = 1; i < s.atoms.size(); ++i) h.room_order.push_back(U32(s, i));
     }},
};

// Returns the address of the row, which also serves as its identity in PackHeader. A quoted
// keyword is treated as unknown.
const HeaderField* FindField(const Atom& keyword) {
  if (!keyword.is_word()) return nullptr;
  for (const HeaderField& field : kFields)
    if (field.name == keyword.text) return &field;
  return nullptr;
}

} // namespace

// Works in two passes: the first checks and applies each field, the second compares the fields
// with the final version. Only then are the context and the writer touched, so a bad header leaves
// neither half changed. There is no Once call here, so this function does not limit a text to one
// header.
void PackHeader(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 1);
  ExpectBlock(statement);
  std::string tag = "GEN8";
  if (statement.atoms.size() > 1) {
    tag = StringArg(statement.atoms[1]);
    // Counts bytes, so a character outside ASCII takes up more than one of the four.
    if (tag.size() != 4) throw DescriptionError(statement.line, "a chunk tag has 4 characters, \"" + tag + "\" has " +
                                                                    std::to_string(tag.size()));
  }

  Gen8Header header;
  // Maps each row to the line of its first use, for the message about a repeated field.
  std::map<const HeaderField*, int> given;
  for (const Statement& inner : statement.block) {
    const HeaderField* field = FindField(inner.atoms.front());
    if (!field) throw DescriptionError(inner.line, "unknown header field '" + inner.atoms.front().text + "'");
    auto [it, inserted] = given.try_emplace(field, inner.line);
    if (!inserted)
      throw DescriptionError(inner.line, std::string(field->name) + " is already given on line " + std::to_string(it->second));
    // Must come before apply, which would otherwise read past the atoms.
    ExpectArgs(inner, field->min_args, field->max_args);
    ExpectNoBlock(inner);
    field->apply(header, inner);
  }
  // The version may come after the fields, so their versions are checked last.
  for (const Statement& inner : statement.block) {
    // Cannot be null here, since the first pass has thrown on unknown names.
    const HeaderField* field = FindField(inner.atoms.front());
    // When the block gives no version, the default of Gen8Header is what counts.
    if (header.version < field->min_version)
      throw DescriptionError(inner.line, std::string(field->name) + " needs header version " +
                                             std::to_string(field->min_version) + " or above, the version is " +
                                             std::to_string(header.version));
  }
  context.set_header_version(header.version);
  // Records only whether a room order was given, with the line of the directive; PackDescription
  // has the context check it after the last statement.
  context.NoteRoomOrder(statement.line, !header.room_order.empty());
  WriteGen8(context.writer(), header, tag);
}

} // namespace solvane::gamedata::description
