// A 1,000-node flex tree laid out again after its root's width changes:
// through the flexpanel script functions (the tree built from a description,
// the width set and the layout run by the functions game code calls)
// against the same tree built and laid out by calling Yoga directly.
//
// With SOLVANE_BENCH_COUNT set (bench/callgrind.sh ui ours reference) each
// workload named lays the tree out kCountedLayouts times to warm up and as
// many again inside CountedRun, for callgrind to count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <yoga/Yoga.h>

#include "core/RValue.h"
#include "core/RefString.h"
#include "GameFrame.h"
#include "ratio.h"
#include "ui/FlexPanel.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/BuiltinCall.h"
#include "vm/FunctionTable.h"

namespace {

// 10 rows of 10 cells of 9 leaves each, plus the rows and cells: 1 + 10 +
// 100 + 900 = 1011 nodes, with wrapping, growing, margins, paddings and gaps.
constexpr int kRows = 10, kCells = 10, kLeaves = 9;

std::string Description()
{
    std::string leaf = "{\"width\":12,\"height\":8,\"margin\":1,\"flexGrow\":1}";
    std::string cell = "{\"flexDirection\":\"row\",\"flexWrap\":\"wrap\",\"padding\":2,\"gap\":1,\"flexGrow\":1,\"nodes\":[";
    for (int i = 0; i < kLeaves; ++i) cell += (i ? "," : "") + leaf;
    cell += "]}";
    std::string row = "{\"flexDirection\":\"row\",\"gapColumn\":3,\"flexGrow\":1,\"nodes\":[";
    for (int i = 0; i < kCells; ++i) row += (i ? "," : "") + cell;
    row += "]}";
    std::string root = "{\"padding\":4,\"gapRow\":2,\"nodes\":[";
    for (int i = 0; i < kRows; ++i) root += (i ? "," : "") + row;
    return root + "]}";
}

YGNodeRef DirectTree(YGConfigRef config)
{
    YGNodeRef root = YGNodeNewWithConfig(config);
    YGNodeStyleSetPadding(root, YGEdgeAll, 4);
    YGNodeStyleSetGap(root, YGGutterRow, 2);
    for (int r = 0; r < kRows; ++r) {
        YGNodeRef row = YGNodeNewWithConfig(config);
        YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
        YGNodeStyleSetGap(row, YGGutterColumn, 3);
        YGNodeStyleSetFlexGrow(row, 1);
        for (int c = 0; c < kCells; ++c) {
            YGNodeRef cell = YGNodeNewWithConfig(config);
            YGNodeStyleSetFlexDirection(cell, YGFlexDirectionRow);
            YGNodeStyleSetFlexWrap(cell, YGWrapWrap);
            YGNodeStyleSetPadding(cell, YGEdgeAll, 2);
            YGNodeStyleSetGap(cell, YGGutterAll, 1);
            YGNodeStyleSetFlexGrow(cell, 1);
            for (int l = 0; l < kLeaves; ++l) {
                YGNodeRef leaf = YGNodeNewWithConfig(config);
                YGNodeStyleSetWidth(leaf, 12);
                YGNodeStyleSetHeight(leaf, 8);
                YGNodeStyleSetMargin(leaf, YGEdgeAll, 1);
                YGNodeStyleSetFlexGrow(leaf, 1);
                YGNodeInsertChild(cell, leaf, size_t(l));
            }
            YGNodeInsertChild(row, cell, size_t(c));
        }
        YGNodeInsertChild(root, row, size_t(r));
    }
    return root;
}

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// Runs a registered function as the interpreter does.
void CallBuiltin(int index, RValue* args, int argc)
{
    RValue result;
    SetUndefined(&result);
    RunBuiltin(g_pFunctions[index].f_routine, g_pFunctions[index].f_argnumb, result, nullptr, nullptr, argc, args);
    RELEASE_RValue(&result);
}

// The width alternates so that every layout does the whole tree's work.
float Width(int64_t i) { return i % 2 ? 800.0f : 760.0f; }

constexpr int kCountedLayouts = 10;

// The tree made through the script functions, and one layout of it at the
// i-th width.
class ThroughFunctions {
public:
    ThroughFunctions()
    {
        if (Function_Find("flexpanel_create_node") < 0) InitYogaFunctions();
        const int create = Function_Find("flexpanel_create_node");
        m_setWidth = Function_Find("flexpanel_node_style_set_width");
        m_layout = Function_Find("flexpanel_calculate_layout");
        RValue description;
        description.pRefString = RefString_Create(Description().c_str());
        description.flags = 0;
        description.kind = VALUE_STRING;
        SetUndefined(&m_node);
        RunBuiltin(g_pFunctions[create].f_routine, g_pFunctions[create].f_argnumb, m_node, nullptr, nullptr, 1,
                   &description);
        RELEASE_RValue(&description);
    }
    ~ThroughFunctions() { FLEXPANEL_Delete_Node(FLEXPANEL_Node(int32_t(m_node.v64 & 0xFFFFFFFF)), true); }
    void Layout(int64_t i)
    {
        RValue widthArgs[3] = {m_node, Number(Width(i)), Number(1)};
        CallBuiltin(m_setWidth, widthArgs, 3);
        RValue layoutArgs[4] = {m_node, Number(Width(i)), Number(600), Number(1)};
        CallBuiltin(m_layout, layoutArgs, 4);
    }

private:
    int m_setWidth = -1, m_layout = -1;
    RValue m_node;
};

class Direct {
public:
    Direct() : m_config(YGConfigNew()), m_root(DirectTree(m_config)) {}
    ~Direct()
    {
        YGNodeFreeRecursive(m_root);
        YGConfigFree(m_config);
    }
    void Layout(int64_t i)
    {
        YGNodeStyleSetWidth(m_root, Width(i));
        YGNodeCalculateLayout(m_root, Width(i), 600, YGDirectionLTR);
    }

private:
    YGConfigRef m_config;
    YGNodeRef m_root;
};

template <typename Tree>
void Run(benchmark::State& state)
{
    Tree tree;
    int64_t i = 0;
    for (auto _ : state) tree.Layout(i++);
}

// One counted workload: 1 when the name is unknown.
template <typename Tree>
void CountLayouts()
{
    Tree tree;
    int64_t i = 0;
    for (int k = 0; k < kCountedLayouts; ++k) tree.Layout(i++);
    bench::CountedRun([&] {
        for (int k = 0; k < kCountedLayouts; ++k) tree.Layout(i++);
    });
}
int Count(const std::string& workload)
{
    if (workload == "ours") {
        CountLayouts<ThroughFunctions>();
    } else if (workload == "reference") {
        CountLayouts<Direct>();
    } else {
        std::fprintf(stderr, "bench_ui: no workload \"%s\" (ours, reference)\n", workload.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (bench::CountingInstructions()) {
        int failed = 0;
        for (int i = 1; i < argc; ++i) failed += Count(argv[i]);
        return failed == 0 ? 0 : 1;
    }
    // Short rounds, alternating: on a shared machine each side's fastest
    // round is the least disturbed.
    for (int round = 0; round < 10; ++round) {
        benchmark::RegisterBenchmark("flex_layout_1000:ours", Run<ThroughFunctions>)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
        benchmark::RegisterBenchmark("flex_layout_1000:reference", Run<Direct>)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
    }
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
