// bench_object_tree.cpp -- resolving a name against the current path and
// finding it among thousands of siblings, the cost every layer, thread and
// sound command pays once per object it names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/object_tree.h"

namespace {

// "W0/set/" holds 4000 leaves; names are taken relative to "W0".
struct Fixture {
    runtime::ObjectTree tree;
    std::vector<std::string> relative, absolute;
    Fixture() {
        runtime::InitTree(&tree, "W0");
        runtime::CreateNode(tree.root, "W0", true, 1);
        runtime::CreateNode(tree.root, "W0/set", true, 1);
        for (int i = 0; i < 4000; ++i) {
            std::string n = "layer_" + std::to_string(i);
            runtime::CreateNode(tree.root, "W0/set/" + n, false, i);
            relative.push_back("set/" + n);
            absolute.push_back(":W0/set/" + n);
        }
    }
    ~Fixture() { runtime::DestroyTree(&tree); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_ResolveAndFindAmong4000(benchmark::State& state) {
    Fixture& f = F();
    const auto& names = state.range(0) ? f.absolute : f.relative;
    runtime::ResolvedPath r;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& name = names[i];
        i = (i + 613) % names.size();  // a stride through the siblings
        runtime::ResolvePath(name, f.tree.currentPath, false, &r);
        benchmark::DoNotOptimize(runtime::FindNode(f.tree.root, r.path, r.folderMark));
    }
}
BENCHMARK(BM_ResolveAndFindAmong4000)->Arg(0)->Arg(1)->ArgName("absolute");

void BM_FindResolvedAmong4000(benchmark::State& state) {
    Fixture& f = F();
    std::vector<std::string> paths;
    for (int i = 0; i < 4000; ++i) paths.push_back("W0/set/layer_" + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime::FindNode(f.tree.root, paths[i], false));
        i = (i + 613) % paths.size();
    }
}
BENCHMARK(BM_FindResolvedAmong4000);

}  // namespace

BENCHMARK_MAIN();
