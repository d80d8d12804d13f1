// animcurves {
//   curve "NAME"|none { channel ... ; count N } ...
//   empty }
// The curve and channel statements are those of CurveBlock.h.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Acrv.h"
#include "gamedata/description/CurveBlock.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Reads one channel block. The points keep the order in which they are given, and nothing here
// sorts them by x or compares count with their number.
CurveChannelRecord CurveChannel(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ExpectBlock(statement);
  CurveChannelRecord c;
  c.name = OptionalStringArg(statement.atoms[1]);
  // Holds the keywords already given, to reject a second type, iterations or count. Points leave
  // the loop turn before this check, so they can repeat.
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("point")) {
      ExpectArgs(s, 2, 6);
      // ExpectArgs lets 2 to 6 arguments through, and this narrows them to exactly 2 or 6. The
      // sizes are 3 and 7 because atoms[0] is the keyword.
      if (s.atoms.size() != 3 && s.atoms.size() != 7)
        throw DescriptionError(s.line, "a point takes x and value, and optionally all four handle offsets");
      // Handles that are not given stay zero: "point 0.5 1" becomes {0.5, 1, 0, 0, 0, 0}.
      float f[6] = {};
      for (std::size_t i = 1; i < s.atoms.size(); ++i) f[i - 1] = static_cast<float>(FloatArg(s.atoms[i]));
      c.points.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
      continue;
    }
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    ExpectArgs(s, 1, 1);
    const Atom& a = s.atoms[1];
    // The three words stand for 0, 1 and 2; anything else must be a number and is stored as it is,
    // without a range check here.
    if (key.is_word("type")) {
      if (a.is_word("linear")) c.type = 0;
      else if (a.is_word("smooth")) c.type = 1;
      else if (a.is_word("bezier")) c.type = 2;
      else c.type = S32Arg(a);
    } else if (key.is_word("iterations")) c.iterations = S32Arg(a);
    else if (key.is_word("count")) c.count = S32Arg(a);
    else throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a channel");
  }
  return c;
}

} // namespace

// The name is read only with named set, because the embedded form has no atoms[1]. A name of none
// gives a record without a name, as the embedded form does.
AnimCurveRecord CurveFromStatement(const Statement& statement, bool named) {
  ExpectArgs(statement, named ? 1 : 0, named ? 1 : 0);
  ExpectBlock(statement);
  AnimCurveRecord r;
  r.name = named ? OptionalStringArg(statement.atoms[1]) : std::nullopt;
  bool counted = false;
  for (const Statement& s : statement.block) {
    const Atom& key = s.atoms.front();
    if (key.is_word("channel")) {
      r.channels.push_back(CurveChannel(s));
    } else if (key.is_word("count")) {
      ExpectNoBlock(s);
      ExpectArgs(s, 1, 1);
      if (counted) throw DescriptionError(s.line, "count is already given");
      counted = true;
      r.count = S32Arg(s.atoms[1]);
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a curve");
    }
  }
  return r;
}

void PackAnimCurves(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // An empty statement takes a slot without a record, so the curves after it keep their index:
  // curve, empty, curve puts the second curve in slot 2.
  std::vector<std::optional<AnimCurveRecord>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("curve")) {
      slots.push_back(CurveFromStatement(inner, true));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in animcurves");
    }
  }
  // The chunk is added only after the whole block has been read, so an error in a curve is thrown
  // before ACRV exists.
  PutAcrv(context.writer().add_chunk("ACRV"), slots);
}

} // namespace solvane::gamedata::description
