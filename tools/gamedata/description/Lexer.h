#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace solvane::gamedata::description {

struct Token {
  enum class Type { Word, String, OpenBrace, CloseBrace, EndOfStatement, End };
  Type type;
  std::string text;
  int line;
};

// Tokens of a description: words, quoted strings with C escapes, braces,
// statement ends (newline or ';'); '#' starts a comment up to the line end.
class Lexer {
public:
  explicit Lexer(std::string_view text) : text_(text) {}
  Token Next(); // throws DescriptionError

private:
  std::string ReadString();
  void ReadEscape(std::string& out);

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

} // namespace solvane::gamedata::description
