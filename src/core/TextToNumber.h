// The text step of the script number conversion (the object model's
// ToNumber): surrounding white space is skipped, "0x" hexadecimal,
// "Infinity" with an optional sign and C floating notation are read, and a
// text with anything left after the number is NaN. The argument readers use
// it for digit-led strings.
#pragma once

struct RValue;

// Writes the number the text reads as into result (its old content is not
// released). A missing or blank text gives 0. Hexadecimal gives an int64
// when int64Allowed, or when the value does not fit 32 signed bits;
// everything else gives a number.
void JS_TextToNumber(RValue* result, const char* text, bool int64Allowed);
