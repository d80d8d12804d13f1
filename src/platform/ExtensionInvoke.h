// One call of an extension class's method: the script's numbers and texts
// converted to the type codes the method lists, the result read back by
// its code.
#pragma once

#include <string>

#include "platform/ExtensionClassAbi.h"

// Whether a method's argument code passes a text ("*" or "@").
bool ExtensionTypeIsText(const char* code);

// Calls method on object with argument k taken from texts[k] or numbers[k]
// by the method's code for it. A number result goes to number, a text result
// to text (gaveText set); a result code not known, or a text result that is
// null, leaves both as they were. An argument code not known is logged and
// passes a zero.
void InvokeExtensionMethod(const SolvaneExtensionMethod& method, void* object, const char* const* texts,
                           const double* numbers, double& number, std::string& text, bool& gaveText);

// A method function of any signature as a table's entry.
template <typename F>
void (*ExtensionEntry(F f))(void)
{
    return reinterpret_cast<void (*)(void)>(f);
}
