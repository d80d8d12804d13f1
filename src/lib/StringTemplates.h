// Filling "{0}", "{1}", ... placeholders of a template text, as `string`,
// `string_ext` and template messages do.
#pragma once

struct RValue;

// Makes result (released first) the template with every placeholder "{i}"
// for i below count replaced by texts[i]. With escapes, "{{" and "}}" that
// do not begin a placeholder stand for single braces. Placeholders without
// a text ("{5}" with two texts) and any other brace text stay as written;
// with no texts the template is returned unchanged, escapes included. A
// null template gives an empty string. False when the result would be too
// long to hold (reported; result then untouched).
bool StringExpandPlaceholders(RValue& result, const char* templateText, const char* const* texts, int count,
                              bool escapes);
