/*
 * Turns a description text into the packed bytes and side files of a PackResult, and reports
 * failures there as text. The text is parsed into statements, and each one runs the handler found
 * for its keyword. The handlers share one PackContext and the GameDataWriter behind it, so
 * statement order matters. Whole-file checks and the final bytes come after the last statement.
 */
#include "gamedata/description/Description.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "gamedata/GameDataError.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/description/Directives.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata {

using description::DescriptionError;

namespace {

// A line of 0 means that no line is known: ("a.txt", 12, "bad") gives "a.txt:12: bad", and with 0
// it gives "a.txt: bad".
std::string Located(std::string_view source, int line, std::string_view message) {
  std::string out(source);
  if (line > 0) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  out += message;
  return out;
}

std::vector<std::uint8_t> Pack(std::string_view text, std::string_view source_name, PackResult& result) {
  std::vector<description::Statement> statements = description::ParseSyntax(text);
  GameDataWriter writer;
  description::PackContext context(writer);
  context.set_source_folder(std::filesystem::path(source_name).parent_path().string());
  for (const description::Statement& statement : statements) {
    // Relies on the parser giving each statement at least one atom.
    const description::Atom& keyword = statement.atoms.front();
    if (!keyword.is_word())
      throw DescriptionError(statement.line, "expected a directive, found \"" + keyword.text + "\"");
    const description::Directive* directive = description::FindDirective(keyword.text);
    if (!directive) throw DescriptionError(statement.line, "unknown directive '" + keyword.text + "'");
    try {
      directive->handler(context, statement);
    } catch (const GameDataError& error) {
      // A GameDataError has no line of its own, so it gets the line of the directive that was
      // running.
      throw DescriptionError(statement.line, error.what());
    }
  }
  context.Finish();
  context.CheckLabels();
  context.CheckRoomOrder();
  for (const auto& [line, text] : context.warnings())
    result.warnings.push_back(Located(source_name, line, "warning: " + text));
  result.files = std::move(context.output_files());
  return writer.Finish();
}

} // namespace

PackResult PackDescription(std::string_view text, std::string_view source_name) {
  PackResult result;
  try {
    result.bytes = Pack(text, source_name, result);
  } catch (const DescriptionError& error) {
    result.error = Located(source_name, error.line(), error.what());
  } catch (const GameDataError& error) {
    result.error = Located(source_name, 0, error.what());
  } catch (const std::bad_alloc&) {
    result.error = Located(source_name, 0, "out of memory");
  } catch (const std::exception& error) {
    result.error = Located(source_name, 0, std::string("internal error: ") + error.what());
  }
  // Packing can fail after warnings or files were stored, so both are dropped; bytes is still
  // empty because its assignment was never reached.
  if (!result.ok()) {
    result.files.clear();
    result.warnings.clear();
  }
  return result;
}

PackResult PackDescriptionFile(const std::string& path) {
  std::error_code ignored;
  // The error_code overload does not throw; if the query fails, the open below reports the
  // problem.
  if (std::filesystem::is_directory(path, ignored)) return {{}, {}, path + ": is a directory"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, {}, path + ": cannot open the file"};
  std::ostringstream text;
  text << in.rdbuf();
  // Tests the input stream, not text: inserting an empty file sets failbit on text, yet an empty
  // file is just an empty description.
  if (in.bad()) return {{}, {}, path + ": cannot read the file"};
  return PackDescription(text.str(), path);
}

} // namespace solvane::gamedata
