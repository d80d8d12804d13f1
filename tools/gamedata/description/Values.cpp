/*
 * Converts the atoms of a parsed statement to typed values and checks the shape of the statement
 * itself. Each converter either returns a value or throws a DescriptionError carrying the line of
 * the atom or statement, so callers need no error paths of their own. Integers share one parser,
 * which returns raw 64-bit two's complement bits that callers narrow to their own type. The
 * argument checks should run before a caller indexes into atoms, because the converters take an
 * atom that already exists.
 */
#include "gamedata/description/Values.h"

#include <charconv>
#include <limits>

#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

namespace {

// Strings are shown in double quotes and other atoms in single quotes, so a message reveals when a
// number was quoted by mistake.
std::string Quote(const Atom& atom) {
  return atom.kind == Atom::Kind::String ? "\"" + atom.text + "\"" : "'" + atom.text + "'";
}

const std::string& Keyword(const Statement& statement) { return statement.atoms.front().text; }

} // namespace

std::uint64_t IntegerArg(const Atom& atom, std::int64_t min, std::uint64_t max) {
  if (!atom.is_word()) throw DescriptionError(atom.line, "expected a number, found " + Quote(atom));
  std::string_view text = atom.text;
  bool negative = false;
  // The sign is removed by hand because from_chars takes no sign for an unsigned type. It also
  // lets a prefix follow the sign, so -0x10 is -16.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size test requires a digit after the prefix. A bare 0x is read as decimal, stops at the x
  // and is rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    text.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check refuses trailing characters such as 12a. It comes before the overflow test, so
  // malformed text is reported as no number rather than as out of range.
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
    throw DescriptionError(atom.line, "expected a number, found " + Quote(atom));
  const std::string range = " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
  if (error == std::errc::result_out_of_range) throw DescriptionError(atom.line, atom.text + range);
  if (negative && magnitude != 0) {
    // -magnitude must not go below min (min <= 0 here, or nothing negative is allowed).
    std::uint64_t limit = min < 0 ? static_cast<std::uint64_t>(-(min + 1)) + 1 : 0;
    // The limit is built from min + 1 so that negating the lowest 64-bit value can't overflow. For
    // min = -128 it is 127 + 1 = 128.
    if (magnitude > limit) throw DescriptionError(atom.line, atom.text + range);
    return ~magnitude + 1;
  }
  // min is compared only when positive, since a negative one would turn into a huge unsigned
  // number.
  if (magnitude > max || (min > 0 && magnitude < static_cast<std::uint64_t>(min)))
    throw DescriptionError(atom.line, atom.text + range);
  return magnitude;
}

std::uint64_t FieldArg(const Atom& atom, int bits) {
  // Shifting a 64-bit value by 64 is undefined, so the full width is handled apart.
  if (bits >= 64) return IntegerArg(atom, std::numeric_limits<std::int64_t>::min(), ~std::uint64_t{0});
  std::int64_t min = -(std::int64_t{1} << (bits - 1));
  std::uint64_t max = (std::uint64_t{1} << bits) - 1;
  // The mask cuts the sign extension down to the field. With 8 bits the range is -128 to 255, and
  // -1 becomes 0xFF.
  return IntegerArg(atom, min, max) & max;
}

double FloatArg(const Atom& atom) {
  if (!atom.is_word()) throw DescriptionError(atom.line, "expected a number, found " + Quote(atom));
  std::string_view text = atom.text;
  // from_chars accepts a leading minus but not a plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw DescriptionError(atom.line, "expected a number, found " + Quote(atom));
  return value;
}

// The reference points into the atom, so it is valid only as long as the atom is.
const std::string& StringArg(const Atom& atom) {
  if (atom.kind != Atom::Kind::String) throw DescriptionError(atom.line, "expected a quoted string, found " + Quote(atom));
  return atom.text;
}

std::optional<std::string> OptionalStringArg(const Atom& atom) {
  if (atom.is_word("none")) return std::nullopt;
  if (atom.kind != Atom::Kind::String)
    throw DescriptionError(atom.line, "expected a quoted string or none, found " + Quote(atom));
  return atom.text;
}

const std::string& WordArg(const Atom& atom) {
  if (!atom.is_word()) throw DescriptionError(atom.line, "expected a name, found " + Quote(atom));
  return atom.text;
}

bool SwitchArg(const Atom& atom) {
  if (atom.is_word("on") || atom.is_word("yes") || atom.is_word("true")) return true;
  if (atom.is_word("off") || atom.is_word("no") || atom.is_word("false")) return false;
  throw DescriptionError(atom.line, "expected on or off, found " + Quote(atom));
}

std::vector<std::uint8_t> HexArg(const Atom& atom) {
  std::vector<std::uint8_t> bytes;
  // The first digit of a pair waits in high, and -1 means none is waiting. For 4A it holds 4, then
  // 4 * 16 + 10 = 74 is stored. Spaces are skipped between pairs but rejected inside one.
  int high = -1;
  for (char c : atom.text) {
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else if ((c == ' ' || c == '\t') && high < 0)
      continue;
    else
      throw DescriptionError(atom.line, "bad hexadecimal byte in " + Quote(atom));
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) throw DescriptionError(atom.line, "odd number of hexadecimal digits in " + Quote(atom));
  return bytes;
}

void ExpectArgs(const Statement& statement, std::size_t min, std::size_t max) {
  // atoms includes the keyword, so it must not be empty or the subtraction wraps around.
  std::size_t count = statement.atoms.size() - 1;
  if (count < min || count > max) {
    std::string want = min == max ? std::to_string(min) : max == static_cast<std::size_t>(-1) ? "at least " + std::to_string(min)
                                                                                            : std::to_string(min) + " to " + std::to_string(max);
    throw DescriptionError(statement.line, Keyword(statement) + " takes " + want + " argument" +
                                               (min == 1 && (max == 1 || max == static_cast<std::size_t>(-1)) ? "" : "s") + ", found " + std::to_string(count));
  }
}

void ExpectNoBlock(const Statement& statement) {
  if (statement.has_block) throw DescriptionError(statement.line, Keyword(statement) + " does not take a block");
}

void ExpectBlock(const Statement& statement) {
  if (!statement.has_block) throw DescriptionError(statement.line, Keyword(statement) + " needs a block { ... }");
}

} // namespace solvane::gamedata::description
