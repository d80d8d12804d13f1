// Argument readers inside a built-in that code calls: the interpreter makes
// the built-in the running function, so a misuse names it, and the error
// raises through the calling code.
#include "InterpreterFixture.h"

#include "vm/ArgumentReaders.h"

namespace vmtest {
namespace {

void ReadInt(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(&result, QXGetInt32(args, 0)); }

class ArgumentReadersInCalls : public VmTest {};

TEST_F(ArgumentReadersInCalls, MisuseNamesTheCalledBuiltIn)
{
    RunOnScriptThread([&] {
        Function_Add("read_int", ReadInt, 1, true);
        TestCode code(Asm().Arg(0).Call(Function_Find("read_int"), 1).Ret(), "caller", 1);
        RValue r = Run(code, {Num(4294967301.0)});
        EXPECT_EQ(Show(r), "real 5");

        const QXErrorRecord e = RunFailing(code, {Undef()});
        EXPECT_EQ(e.message, "read_int argument 1 incorrect type (undefined) expecting a Number (QXGI32)");
        EXPECT_EQ(e.script, "caller");
        EXPECT_EQ(pFunction, nullptr) << "no built-in runs after the call";
    });
}

} // namespace
} // namespace vmtest
