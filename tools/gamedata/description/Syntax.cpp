/*
 * Turns the text of a description into a tree of statements by recursive descent over the lexer's
 * tokens. ParseBlock gathers statements until its block closes and hands each leading word or
 * string to ParseStatement, which calls ParseBlock again, one level deeper, when it meets '{'.
 * Both draw on one lexer through a single token of lookahead, so which of them takes a token
 * decides who acts on it.
 */
#include "gamedata/description/Syntax.h"

#include <optional>

#include "gamedata/description/Lexer.h"

namespace solvane::gamedata::description {

namespace {

// Deep enough for any real description, shallow enough for the stack.
constexpr int kMaxDepth = 32;

class Parser {
public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  std::vector<Statement> ParseBlock(int depth, int open_line) {
    std::vector<Statement> statements;
    while (true) {
      Token token = Take();
      switch (token.type) {
      case Token::Type::End:
        if (depth > 0) throw DescriptionError(open_line, "'{' is never closed");
        return statements;
      case Token::Type::CloseBrace:
        if (depth == 0) throw DescriptionError(token.line, "'}' without a matching '{'");
        return statements;
      case Token::Type::EndOfStatement:
        break;
      case Token::Type::OpenBrace:
        throw DescriptionError(token.line, "'{' must follow a directive on the same line");
      case Token::Type::Word:
      case Token::Type::String:
        statements.push_back(ParseStatement(std::move(token), depth));
        break;
      }
    }
  }

private:
  Statement ParseStatement(Token first, int depth) {
    Statement statement;
    statement.line = first.line;
    statement.atoms.push_back(ToAtom(first));
    while (true) {
      // This refers into peeked_, which Take resets, so next must not be read after a Take.
      const Token& next = Peek();
      switch (next.type) {
      case Token::Type::Word:
      case Token::Type::String:
        statement.atoms.push_back(ToAtom(Take()));
        break;
      case Token::Type::OpenBrace: {
        int line = Take().line;
        if (depth + 1 > kMaxDepth) throw DescriptionError(line, "blocks nested too deeply");
        statement.has_block = true;
        statement.block = ParseBlock(depth + 1, line);
        // A block ends its statement, so a word after '}' on the same line starts a new one.
        return statement;
      }
      case Token::Type::EndOfStatement:
        Take();
        return statement;
      // The token stays unread for ParseBlock, which needs it to end the block: in "a { b }", b
      // stops at '}' without taking it.
      case Token::Type::CloseBrace:
      case Token::Type::End:
        return statement;
      }
    }
  }

  static Atom ToAtom(const Token& token) {
    return {token.type == Token::Type::String ? Atom::Kind::String : Atom::Kind::Word, token.text, token.line};
  }

  const Token& Peek() {
    if (!peeked_) peeked_ = lexer_.Next();
    return *peeked_;
  }

  Token Take() {
    if (peeked_) {
      Token token = std::move(*peeked_);
      peeked_.reset();
      return token;
    }
    return lexer_.Next();
  }

  Lexer lexer_;
  std::optional<Token> peeked_;
};

} // namespace

std::vector<Statement> ParseSyntax(std::string_view text) {
  Parser parser(text);
  // Depth 0 marks the top level, where the end of input is legal and '}' is not.
  return parser.ParseBlock(0, 0);
}

} // namespace solvane::gamedata::description
