// The names of other platforms' functions: every name of stub_answers.txt is
// registered by the start-up's registrars and answers its fixed value, with
// no arguments and with several, printing its console note on every call
// and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

using testsupport::Num;
using testsupport::Str;

namespace {

struct Answer {
    std::string result;  // a number's text, "\"\"" or "undefined"
    std::string note;    // the console line, without its line break
    std::vector<std::string> names;
};

std::vector<Answer> LoadAnswers()
{
    const std::string path = std::string(SOLVANE_SOURCE_DIR) + "/tests/vm/stub_answers.txt";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<Answer> answers;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("answer ", 0) == 0) {
            const std::string rest = line.substr(7);
            const size_t space = rest.find(' ');
            answers.push_back({rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1), {}});
            continue;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "a name before any answer: " << line;
            continue;
        }
        answers.back().names.push_back(line);
    }
    return answers;
}

struct ConsoleCapture {
    static inline std::string* sink = nullptr;
    std::string text;
    void (*saved)(const char*) = pOutputFunc;
    ConsoleCapture()
    {
        sink = &text;
        pOutputFunc = [](const char* line) { *sink += line; };
    }
    ~ConsoleCapture() { pOutputFunc = saved, sink = nullptr; }
};

class PlatformStubs : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        InitQBLFunctions();
    }
    void TearDown() override { FINALIZE_Code_Function(); }

    // What the call answered, in the answer file's words.
    std::string Answered(const std::string& name, std::vector<RValue> args)
    {
        RValue r = Call(name.c_str(), std::move(args));
        std::string shown;
        if (r.Kind() == VALUE_UNDEFINED) shown = "undefined";
        else if (r.Kind() == VALUE_STRING) shown = "\"" + std::string(r.pRefString->m_thing) + "\"";
        else if (r.Kind() == VALUE_REAL) shown = std::to_string(int(r.val)) + (r.val == int(r.val) ? "" : "?");
        else shown = std::string("kind ") + std::to_string(int(r.Kind()));
        RELEASE_RValue(&r);
        return shown;
    }
};

TEST_F(PlatformStubs, EveryNameAnswersItsValueAndNoteWhateverItsArguments)
{
    const std::vector<Answer> answers = LoadAnswers();
    size_t names = 0;
    for (const Answer& a : answers) {
        const std::string note = a.note.empty() ? "" : a.note + "\n";
        for (const std::string& name : a.names) {
            ++names;
            SCOPED_TRACE(name);
            ASSERT_GE(Function_Find(name.c_str()), 0) << "not registered";
            for (int round = 0; round < 2; ++round) {
                ConsoleCapture console;
                std::vector<RValue> args;
                if (round) args = {Str("x"), Num(-7), Str(""), Num(1e300), Num(3)};
                EXPECT_EQ(Answered(name, std::move(args)), a.result);
                EXPECT_EQ(console.text, note);
            }
        }
    }
    EXPECT_TRUE(Errors().empty());
    // 464 shared stub names, the three window names and the 54 of the
    // Windows tiles, charms and app bar.
    EXPECT_EQ(names, 464u + 3u + 54u);
}

} // namespace
