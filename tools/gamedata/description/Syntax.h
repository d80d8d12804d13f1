#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata::description {

// A fault in a description, at a 1-based line (0 when no line applies).
class DescriptionError : public std::runtime_error {
public:
  DescriptionError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

private:
  int line_;
};

// A word (unquoted) or a quoted string with its escapes decoded.
struct Atom {
  enum class Kind { Word, String };
  Kind kind;
  std::string text;
  int line;
  bool is_word() const { return kind == Kind::Word; }
  bool is_word(std::string_view word) const { return kind == Kind::Word && text == word; }
};

// One statement: atoms up to the end of the line (or ';'), optionally ending
// in a block of nested statements.
struct Statement {
  int line = 0;
  std::vector<Atom> atoms;
  bool has_block = false;
  std::vector<Statement> block;
};

// Splits a description into statements; throws DescriptionError.
std::vector<Statement> ParseSyntax(std::string_view text);

} // namespace solvane::gamedata::description
