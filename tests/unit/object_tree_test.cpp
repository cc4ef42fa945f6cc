// object_tree_test.cpp -- path resolution, lookup through the child index,
// creation and its errors, the ordered child list and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/hash.h"
#include "platform/headless/headless.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"

namespace {

namespace g = runtime;
namespace hl = platform::headless;

// Tests below use it to show that a double-byte character whose second byte is a backslash stays
// inside one path component.
const std::string kSo = "\x83\x5C";  // ソ: trail byte '\'

// Each test starts from a reset engine and headless platform, with a tree whose current path is
// "W0" and a folder W0 of order 1 under its root, so relative names land in W0.
class ObjectTree : public ::testing::Test {
protected:
    g::ObjectTree tree;

    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        released.clear();
        ASSERT_TRUE(g::InitTree(&tree, "W0"));
        // The hook is a lambda without captures, so it writes the static list; it collects names
        // in the order records are released, which the freeing test checks.
        tree.releaseRecord = [](g::ObjectNode* n) { released.push_back(n->name); };
        ASSERT_TRUE(g::CreateNode(tree.root, "W0", true, 1));
    }
    void TearDown() override {
        g::DestroyTree(&tree);
        shell::ResetEngine();
    }
    // The last report's code, read back from the default text's "ErrorCode = n"
    // or from the built-in text it showed.
    static std::string LastMessage() { return runtime::g_errorReport.message; }
    // Follows firstChild and next, so the names come out in list order, which the ordering test
    // compares against.
    std::vector<std::string> Names(const g::ObjectNode* folder) {
        std::vector<std::string> out;
        for (auto* c = folder->firstChild; c; c = c->next) out.push_back(c->name);
        return out;
    }
    // Static so the hook can reach it; cleared in SetUp so each test sees only its own releases.
    static inline std::vector<std::string> released;
};

TEST(ObjectTreePath, ResolvesAgainstTheCurrentPath) {
    // Each case gives a name, the current path, the expected resolved path and whether a trailing
    // "/" marked it as a folder; a leading ":" starts from the top instead of the current path, as
    // ":bg" from "W0" giving "bg".
    struct Case {
        std::string name, current, path;
        bool folder;
    } cases[] = {
        {"bg", "W0", "W0/bg", false},
        {"bg", "", "bg", false},
        {":bg", "W0", "bg", false},
        {":/bg", "W0", "bg", false},
        {"a/../b", "W0", "W0/b", false},
        {"/x", "W0", "W0/x", false},  // a leading "/" is still relative
        {"./a//b/", "W0", "W0/a/b", true},
        {"../../..", "W0/s", "", false},  // ".." never climbs above the top
        {"..", "W0/s", "W0", false},
        {":", "W0", "", false},
        {"set/", "W0", "W0/set", true},
        {"a" + kSo + "/b", "W0", "W0/a" + kSo + "/b", false},
        {kSo, "W0", "W0/" + kSo, false},
        // A lead byte swallows the '/' after it: one component, no folder mark.
        {"x\x81/y", "W0", "W0/x\x81/y", false},
        {"x\x81/", "W0", "W0/x\x81/", false},
        {"a b", "W0", "", false},  // refused below
    };
    for (const auto& c : cases) {
        g::ResolvedPath r;
        bool blank = c.name.find(' ') != std::string::npos;
        // The headless platform and error report are reset per case, so one case's refusal cannot
        // show up in the next.
        hl::Reset();
        runtime::ResetErrorReporting();
        // With the third argument false a name holding a space is refused and reported; the check
        // below shows that with it true the same name resolves.
        EXPECT_EQ(g::ResolvePath(c.name, c.current, false, &r), !blank) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.folderMark, c.folder) << c.name;
        if (blank) {
            // The report holds code 100242 followed by the refused name on the next line.
            EXPECT_NE(runtime::g_errorReport.message.find("ErrorCode = 100242\na b"), std::string::npos) << c.name;
            EXPECT_TRUE(g::ResolvePath(c.name, c.current, true, &r));
            EXPECT_EQ(r.path, "W0/a b");
        }
    }
}

// A leaf and a folder may share a name because the folder's key is the name key ORed with
// kFolderKeyBit while the leaf's key lacks that bit.
TEST_F(ObjectTree, FindsLeavesAndFoldersApart) {
    g::ObjectNode* leaf = g::CreateByName(&tree, "bg", false, 5);
    g::ObjectNode* set = g::CreateByName(&tree, "bg/", true, 6);
    g::ObjectNode* inner = g::CreateByName(&tree, "bg/face", false, 1);
    ASSERT_TRUE(leaf && set && inner);
    EXPECT_EQ(leaf->key & g::kFolderKeyBit, 0u);
    EXPECT_EQ(set->key, g::NameKey("bg") | g::kFolderKeyBit);
    // NameKey is MurmurHash2 of the name masked to 31 bits.
    EXPECT_EQ(g::NameKey("bg"), base::MurmurHash2("bg") & 0x7FFFFFFF);

    EXPECT_EQ(g::FindByName(&tree, "bg"), leaf);
    EXPECT_EQ(g::FindByName(&tree, "bg/"), set);
    // The leading ":" resolves from the top, so ":W0/bg/face" reaches the same node as "bg/face"
    // from the current path W0.
    EXPECT_EQ(g::FindByName(&tree, ":W0/bg/face"), inner);
    EXPECT_EQ(g::FindByName(&tree, "bg/face/"), nullptr);  // a leaf is no folder
    EXPECT_EQ(g::FindByName(&tree, "nothing"), nullptr);
    // An empty name with the folder flag false gives the root itself.
    EXPECT_EQ(g::FindNode(tree.root, "", false), tree.root);

    // Double-byte names stay whole components.
    g::ObjectNode* so = g::CreateByName(&tree, kSo.c_str(), false, 0);
    g::ObjectNode* slash = g::CreateByName(&tree, "x\x81/y", false, 0);
    ASSERT_TRUE(so && slash);
    EXPECT_EQ(so->name, kSo);
    EXPECT_EQ(slash->name, "x\x81/y");
    // The lead byte keeps "/y" inside the name, so the node sits directly in W0, which "./"
    // resolves to.
    EXPECT_EQ(slash->parent, g::FindByName(&tree, "./"));
    EXPECT_EQ(g::FindByName(&tree, "x\x81/y"), slash);
}

// A missing parent folder fails, reports 100230 with the missing component and asks the engine to
// quit; a null name and an empty last component both report 900020, and nothing is added to W0.
TEST_F(ObjectTree, CreationErrors) {
    EXPECT_EQ(g::CreateByName(&tree, "missing/bg", false, 0), nullptr);
    EXPECT_NE(LastMessage().find("ErrorCode = 100230\nmissing"), std::string::npos) << LastMessage();
    EXPECT_TRUE(base::QuitRequested());

    EXPECT_EQ(g::CreateByName(&tree, nullptr, false, 0), nullptr);
    EXPECT_NE(LastMessage().find("ErrorCode = 900020"), std::string::npos);
    EXPECT_EQ(g::CreateNode(tree.root, "W0/", false, 0), nullptr);  // an empty last component
    EXPECT_NE(LastMessage().find("ErrorCode = 900020"), std::string::npos);
    EXPECT_EQ(g::FindByName(&tree, "./")->childCount, 0u);
}

// Fills W0 with kMaxChildren leaves whose order is their number, so the next creation is refused
// with a built-in message while the count stays at the cap.
TEST_F(ObjectTree, AFullChildIndexRefusesTheNextChild) {
    g::ObjectNode* w0 = g::FindByName(&tree, "./");
    for (uint32_t i = 0; i < g::kMaxChildren; ++i)
        ASSERT_TRUE(g::CreateNode(tree.root, "W0/n" + std::to_string(i), false, i)) << i;
    EXPECT_EQ(w0->indexCount, g::kMaxChildren);
    EXPECT_EQ(g::CreateByName(&tree, "one_more", false, 0), nullptr);
    EXPECT_EQ(LastMessage(), "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81""B");  // 100010
    EXPECT_EQ(w0->childCount, g::kMaxChildren);
    // Every child is still found through the index, and the buckets add up.
    for (uint32_t i = 0; i < g::kMaxChildren; i += 97)
        EXPECT_EQ(g::FindByName(&tree, ("n" + std::to_string(i)).c_str())->order, i);
    uint32_t total = 0;
    // Across the 256 buckets, bucketStart[t] must equal the sum of the counts of buckets 0..t-1,
    // and all counts together must equal the number of children.
    for (int t = 0; t < 256; ++t) {
        EXPECT_EQ(w0->index->bucketStart[t], total) << t;
        total += w0->index->bucketCount[t];
    }
    EXPECT_EQ(total, g::kMaxChildren);
    // Freeing one makes room again.
    g::FreeNode(g::FindByName(&tree, "n5"));
    // After one child is freed the count is below the cap and the same name is accepted.
    EXPECT_NE(g::CreateByName(&tree, "one_more", false, 0), nullptr);
}

// Children are kept in ascending order, and equal orders in creation order: with a, c and e all at
// 5 the list reads f(-1), b(1), d(3), a, c, e.
TEST_F(ObjectTree, ChildListKeepsOrderAndCreationOrderAmongEquals) {
    g::ObjectNode* w0 = g::FindByName(&tree, "./");
    const std::pair<const char*, int64_t> made[] = {{"a", 5}, {"b", 1}, {"c", 5}, {"d", 3}, {"e", 5}, {"f", -1}};
    for (auto [name, order] : made) ASSERT_TRUE(g::CreateByName(&tree, name, false, order));
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"f", "b", "d", "a", "c", "e"}));
    EXPECT_EQ(w0->lastChild->name, "e");
    EXPECT_EQ(w0->firstChild->prev, nullptr);

    // ReorderNode re-inserts the node, so a goes after c and e even though its order is unchanged.
    g::ReorderNode(g::FindByName(&tree, "a"), 5);  // re-inserted: now the newest of the fives
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"f", "b", "d", "c", "e", "a"}));
    g::ReorderNode(g::FindByName(&tree, "e"), -10);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"e", "f", "b", "d", "c", "a"}));

    // NthChild counts from 1: 1 is the first child, 6 the last, and 0 or 7 give null.
    EXPECT_EQ(g::NthChild(w0, 1)->name, "e");
    EXPECT_EQ(g::NthChild(w0, 6)->name, "a");
    EXPECT_EQ(g::NthChild(w0, 7), nullptr);
    EXPECT_EQ(g::NthChild(w0, 0), nullptr);
    EXPECT_EQ(w0->childCount, 6u);
}

TEST_F(ObjectTree, FreeingReleasesRecordsDepthFirst) {
    int record = 0;
    // Builds s holding a and folder t, with b inside t, plus a leaf in W0; a trailing "/" makes
    // the folder flag true, and every node gets a record.
    for (const char* name : {"s/", "s/a", "s/t/", "s/t/b", "leaf"}) {
        std::string n = name;
        bool folder = n.back() == '/';
        g::ObjectNode* node = g::CreateByName(&tree, name, folder, 0);
        ASSERT_TRUE(node) << name;
        node->record = &record;
    }
    g::ObjectNode* s = g::FindByName(&tree, "s/");
    // FreeSubtree releases s's three descendants, a, t and b, but keeps s itself, emptying its
    // child list and index.
    g::FreeSubtree(s);
    // Leaves before their folders: "b" goes before "t".
    auto pos = [](const std::string& n) { return std::find(released.begin(), released.end(), n) - released.begin(); };
    EXPECT_EQ(released.size(), 3u);
    EXPECT_LT(pos("b"), pos("t"));
    EXPECT_EQ(s->childCount, 0u);
    EXPECT_EQ(s->indexCount, 0u);
    EXPECT_EQ(g::FindByName(&tree, "s/a"), nullptr);

    // FreeNode then releases s and the leaf, bringing the total to five and leaving W0 empty.
    g::FreeNode(s);
    g::FreeNode(g::FindByName(&tree, "leaf"));
    EXPECT_EQ(released.size(), 5u);
    EXPECT_EQ(g::FindByName(&tree, "./")->childCount, 0u);
    EXPECT_EQ(g::FindByName(&tree, "./")->firstChild, nullptr);
}

TEST(ObjectTrees, StartWithTheirFoldersAndCurrentPaths) {
    shell::ResetEngine();
    hl::Reset();
    // Builds the global trees; each tree's starting folder, order and current path is checked
    // below.
    ASSERT_TRUE(g::InitObjectTrees());
    const auto& t = g::g_objectTrees;
    EXPECT_STREQ(t[g::kLayerTree].currentPath, "W0");
    EXPECT_EQ(g::FindNode(t[g::kLayerTree].root, "W0", true)->order, 1);
    EXPECT_EQ(t[g::kThreadTree].root->order, 100);
    EXPECT_EQ(g::FindNode(t[g::kThreadTree].root, "SYSTEM", false)->order, 100);
    EXPECT_TRUE(t[g::kSoundTree].changeUnderEngineLock);
    EXPECT_EQ(g::FindNode(t[g::kSoundTree].root, "S0", true)->order, 1);
    EXPECT_EQ(g::FindNode(t[g::kMenuTree].root, "M0", true)->order, 0);

    // A current path longer than its buffer is cut, and a script-written one
    // holding ".." is applied like any name.
    g::SetCurrentPath(&g::g_objectTrees[g::kLayerTree], std::string(400, 'p'));
    // A 400-character path is cut to kCurrentPathCap - 1 characters, one less than the buffer.
    EXPECT_EQ(std::string(t[g::kLayerTree].currentPath).size(), g::kCurrentPathCap - 1);
    g::SetCurrentPath(&g::g_objectTrees[g::kLayerTree], "W0/x/..");
    // "W0/x/.." resolves back to W0, so "./" finds the W0 folder.
    EXPECT_EQ(g::FindByName(&g::g_objectTrees[g::kLayerTree], "./"), g::FindNode(t[g::kLayerTree].root, "W0", true));
    // Destroying clears each root to null, and no error dialog may have appeared at any point.
    g::DestroyObjectTrees();
    EXPECT_EQ(t[g::kLayerTree].root, nullptr);
    EXPECT_TRUE(hl::ErrorDialogs().empty());
}

}  // namespace
