// Integer to text in any base 2..36 (lower-case digits).
#pragma once

// Writes value in base into buffer and answers buffer; a base outside 2..36
// writes an empty text. The buffer must hold 34 characters (base 2, sign,
// terminator).
char* _itoa(int value, char* buffer, int base);
