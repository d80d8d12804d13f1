/*
 * Splits a description text into words, strings, braces and statement ends, one token per call of
 * Next. Next, ReadString and ReadEscape share the position at_ and move it past what they read;
 * line_ grows only when Next takes a newline. A newline and a semicolon give the same token type,
 * so blank lines yield repeated statement ends.
 */
#include "gamedata/description/Lexer.h"

#include <cstdint>

#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

namespace {

// Newline is left out because it is a token. Carriage return counts as a space, so CRLF text reads
// like LF text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Quotes and # end a word even without a space: a"b" is a word and a string, and a#b is the word a
// and a comment.
bool EndsWord(char c) {
  return IsSpace(c) || c == '\n' || c == '{' || c == '}' || c == ';' || c == '"' || c == '#';
}

// The unsigned cast keeps UTF-8 bytes from 0x80 up from looking negative and being refused.
bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must have ruled out surrogates and codes above 0x10FFFF. As an example, 0x20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

} // namespace

Token Lexer::Next() {
  while (at_ < text_.size()) {
    char c = text_[at_];
    if (IsSpace(c)) {
      ++at_;
    } else if (c == '#') {
      while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    } else {
      break;
    }
  }
  // The position stays at the end, so further calls return End again.
  if (at_ >= text_.size()) return {Token::Type::End, "", line_};

  // Saved before line_ moves on, so a newline token carries the number of the line it ends.
  const int line = line_;
  char c = text_[at_];
  switch (c) {
  case '\n':
    ++at_;
    ++line_;
    return {Token::Type::EndOfStatement, "\n", line};
  case ';':
    ++at_;
    return {Token::Type::EndOfStatement, ";", line};
  case '{':
    ++at_;
    return {Token::Type::OpenBrace, "{", line};
  case '}':
    ++at_;
    return {Token::Type::CloseBrace, "}", line};
  case '"':
    return {Token::Type::String, ReadString(), line};
  default:
    break;
  }
  // The character here cannot end a word, as those were all handled above, so a word has at least
  // one character and Next always advances.
  std::size_t start = at_;
  while (at_ < text_.size() && !EndsWord(text_[at_])) {
    if (IsControl(text_[at_])) throw DescriptionError(line, "unexpected control character in the text");
    ++at_;
  }
  return {Token::Type::Word, std::string(text_.substr(start, at_ - start)), line};
}

std::string Lexer::ReadString() {
  const int line = line_;
  ++at_; // opening quote
  std::string out;
  while (true) {
    // A string cannot span lines, so line_ stays correct while it is read; a line break has to be
    // written as an escape.
    if (at_ >= text_.size() || text_[at_] == '\n') throw DescriptionError(line, "unterminated string");
    char c = text_[at_];
    if (c == '"') {
      ++at_;
      return out;
    }
    if (c == '\\') {
      ++at_;
      ReadEscape(out);
      continue;
    }
    if (IsControl(c)) throw DescriptionError(line, "control character in a string (use an escape)");
    out += c;
    ++at_;
  }
}

void Lexer::ReadEscape(std::string& out) {
  if (at_ >= text_.size() || text_[at_] == '\n') throw DescriptionError(line_, "unterminated string");
  char c = text_[at_++];
  switch (c) {
  case 'n': out += '\n'; return;
  case 't': out += '\t'; return;
  case 'r': out += '\r'; return;
  case 'a': out += '\a'; return;
  case 'b': out += '\b'; return;
  case 'f': out += '\f'; return;
  case 'v': out += '\v'; return;
  case '\\': out += '\\'; return;
  case '"': out += '"'; return;
  case '\'': out += '\''; return;
  case '?': out += '?'; return;
  case 'x': {
    int value = 0;
    int digits = 0;
    // Takes at most two digits, unlike C: \x414 is the byte 0x41 followed by the character 4.
    while (digits < 2 && at_ < text_.size() && HexValue(text_[at_]) >= 0) {
      value = value * 16 + HexValue(text_[at_++]);
      ++digits;
    }
    if (digits == 0) throw DescriptionError(line_, "\\x needs hexadecimal digits");
    out += static_cast<char>(value);
    return;
  }
  case 'u':
  case 'U': {
    const int want = c == 'u' ? 4 : 8;
    std::uint32_t code = 0;
    // The digit count is exact, and eight hexadecimal digits just fill 32 bits, so code cannot
    // overflow.
    for (int i = 0; i < want; ++i) {
      if (at_ >= text_.size() || HexValue(text_[at_]) < 0)
        throw DescriptionError(line_, std::string("\\") + c + " needs " + std::to_string(want) + " hexadecimal digits");
      code = code * 16 + static_cast<std::uint32_t>(HexValue(text_[at_++]));
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      throw DescriptionError(line_, "\\" + std::string(1, c) + " is not a valid character");
    AppendUtf8(out, code);
    return;
  }
  default:
    break;
  }
  if (c >= '0' && c <= '7') {
    int value = c - '0';
    // Reads up to two more digits, three in all: \101 is 65, while \400 is 256 and is refused
    // because it does not fit a byte.
    for (int i = 0; i < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++i)
      value = value * 8 + (text_[at_++] - '0');
    if (value > 255) throw DescriptionError(line_, "octal escape above \\377");
    out += static_cast<char>(value);
    return;
  }
  throw DescriptionError(line_, std::string("unknown escape \\") + c);
}

} // namespace solvane::gamedata::description
