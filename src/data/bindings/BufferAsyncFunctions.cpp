// The asynchronous buffer functions: saves and loads that finish in a later
// asynchronous stage, and the groups that collect them.
#include <cstring>
#include <string>

#include "core/Console.h"
#include "data/BufferAsync.h"
#include "data/bindings/BufferArguments.h"

namespace {

// The group options other platforms act on: kept and reported back to no
// one, so games written for them run unchanged.
struct GroupOptions {
    std::string subtitle;
    std::string slotTitle;
    std::string consoleTexts[4];  // title ids and fingerprints
    std::string tempLocation;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
    int32_t outOfSpaceMessage = 0;
    // The one option that F_BufferAsyncGroupEnd puts back to its default; the others keep their
    // values from one group to the next.
    int32_t accountIndex = -1;
    int32_t createBackup = 0;
    bool noSpaceDialog = false;
    bool retryWhenNoSpace = false;
} s_options;

using AsyncEntry = int32_t (*)(int32_t, const char*, int32_t, int32_t, HTTP_REQ_CONTEXT::ResultCallback, int64_t,
                               void*, bool, const char*, bool);

// buffer, file name, offset, size: the request id, or -1 inside a group.
template <AsyncEntry Entry>
void F_BufferAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The save and the load share this handler because their entry functions have the same
    // signature; the template argument picks one at registration. The -1 is in place before the
    // arguments are read, as a bad buffer index raises a script error.
    SetNumber(result, -1);
    const int32_t index = BufferIndexArg(args, 0);
    const char* name = QXGetString(args, 1);
    const int32_t offset = QXGetInt32(args, 2);
    const int32_t size = QXGetInt32(args, 3);
    // No callback and no user pointer are passed: a script tells its requests apart by the
    // returned id.
    SetNumber(result, Entry(index, name, offset, size, nullptr, 0, nullptr, true, nullptr, false));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BufferGroupBegin(QXGetString(args, 0));
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // -1 is the result until BufferGroupEnd has returned its own value.
    SetNumber(result, -1);
    SetNumber(result, BufferGroupEnd());
    s_options.accountIndex = -1;
}

// Finds the option by its exact, case-sensitive name and stores argument 1 in s_options. The
// result is 1 for the console texts, "subtitle", "slottitle" and "showdialog"; it stays 0 for the
// other options, known or not, so 0 does not prove that a name was refused.
void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    const char* option = QXGetString(args, 0);
    if (!option) return;
    // The position in this list is also the index into consoleTexts: "ps5_titleid" is found at 2
    // and stored in consoleTexts[2]. The list, the loop bound and the array size must change
    // together.
    static const char* const kConsoleTexts[] = {"ps4_titleid", "ps4_fingerprint", "ps5_titleid", "ps5_fingerprint"};
    for (int i = 0; i < 4; ++i)
        if (strcmp(option, kConsoleTexts[i]) == 0) {
            const char* text = QXGetString(args, 1);
            s_options.consoleTexts[i] = text ? text : "";
            return SetNumber(result, 1);
        }
    // Both names begin with "s", so the second letter decides below: "u" for subtitle, "l" for
    // slottitle. A null text is stored as an empty string.
    if (strcmp(option, "subtitle") == 0 || strcmp(option, "slottitle") == 0) {
        const char* text = QXGetString(args, 1);
        (option[1] == 'u' ? s_options.subtitle : s_options.slotTitle) = text ? text : "";
        return SetNumber(result, 1);
    }
    if (strcmp(option, "showdialog") == 0) {
        s_options.showDialog = QXGetBool(args, 1);
        return SetNumber(result, 1);
    }
    if (strcmp(option, "temprloc") == 0) {
        // Kept only: a script may not widen the places the file functions reach.
        const char* text = QXGetString(args, 1);
        s_options.tempLocation = text ? text : "";
        return;
    }
    // Pairs each integer option with the field it sets, so a new one needs only a field and a row
    // here. Values are stored as given, without a range check.
    const struct {
        const char* name;
        int32_t* value;
    } numbers[] = {{"savepadindex", &s_options.savePadIndex},
                   {"saveslotsize", &s_options.saveSlotSize},
                   {"vita_outofspace_msg", &s_options.outOfSpaceMessage},
                   {"accountindex", &s_options.accountIndex},
                   {"ps_create_backup", &s_options.createBackup}};
    for (const auto& number : numbers)
        if (strcmp(option, number.name) == 0) {
            *number.value = QXGetInt32(args, 1);
            return;
        }
    if (strcmp(option, "ps5_nospace_dialog") == 0) {
        // Any number except 0 turns the option on, so -1 does as well.
        s_options.noSpaceDialog = QXGetInt32(args, 1) != 0;
        return;
    }
    if (strcmp(option, "ps5_retrysavewhennospace") == 0) {
        s_options.retryWhenNoSpace = QXGetInt32(args, 1) != 0;
        return;
    }
    // Only a name that matched nothing above gets here; it changes no option and raises no script
    // error.
    DebugConsoleOutput("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}

} // namespace

void RegisterBufferAsyncFunctions()
{
    // The counts are the numbers of script arguments and must cover the indices the handlers read:
    // F_BufferAsync reads args 0 to 3, hence 4.
    Function_Add("buffer_save_async", F_BufferAsync<BufferSaveAsync>, 4, true);
    Function_Add("buffer_load_async", F_BufferAsync<BufferLoadAsync>, 4, true);
    Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, true);
    Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0, true);
    Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2, true);
}
