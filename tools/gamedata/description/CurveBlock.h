#pragma once

#include "gamedata/chunks/Acrv.h"

namespace solvane::gamedata::description {

struct Statement;

// The curve of a `curve "NAME"|none { ... }` statement (with named) or of a
// `curve { ... }` statement of the embedded form (without a name):
//   channel "NAME"|none { type linear|smooth|bezier|N; iterations N;
//                         point X VALUE [IN_DX IN_DY OUT_DX OUT_DY] ...; count N }
//   count N
AnimCurveRecord CurveFromStatement(const Statement& statement, bool named);

} // namespace solvane::gamedata::description
