// object_tree.h -- the object trees: named run-time objects (layers, script
// threads, sound channels, menus) as nodes addressed by "/"-separated paths,
// with a hashed child index per folder and a child list kept in drawing order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace runtime {

struct ObjectTree;
struct ObjectNode;

// Children of one node; the index has room for no more.
inline constexpr uint32_t kMaxChildren = 4096;

// A folder's child index, allocated with its first child: keys ascending and
// their nodes, and for each top byte of a key where its run starts and how
// long it is. Kept apart from the node so leaves stay small and a lookup
// among thousands of siblings touches little memory.
struct ChildIndex {
    uint32_t keys[kMaxChildren];
    ObjectNode* nodes[kMaxChildren];
    uint16_t bucketStart[257];
    uint16_t bucketCount[257];
};

// Bit 31 of a key marks a folder; bits 0-30 are the name's hash.
inline constexpr uint32_t kFolderKeyBit = 0x80000000u;
// Current paths are kept in buffers of this size (terminator included).
inline constexpr size_t kCurrentPathCap = 256;

struct ObjectNode {
    ObjectNode* firstChild;   // ends of the ordered child list
    ObjectNode* lastChild;
    ObjectNode* prev;         // neighbours in the parent's ordered child list
    ObjectNode* next;
    ObjectNode* parent;       // null only at a root
    std::string name;         // the last path component, without any "/"
    uint32_t nameLength;
    uint32_t key;             // NameKey(name), with kFolderKeyBit for a folder
    std::unique_ptr<ChildIndex> index;  // null until the first child
    uint32_t indexCount;      // entries in the child index
    uint32_t childCount;      // entries in the ordered child list
    int64_t order;            // drawing order among siblings
    uint8_t folder;           // 1 layer set, thread group, sound group; 0 leaf
    void* record;             // the owner's record: Layer, thread, channel or menu
    ObjectTree* tree;         // the tree the node belongs to
};

// The four trees of the engine.
enum TreeKind : int { kLayerTree, kThreadTree, kSoundTree, kMenuTree, kTreeCount };

// Releases a node's share of its record; called when a node is freed.
using ReleaseRecordFn = void (*)(ObjectNode* node);

struct ObjectTree {
    ObjectNode* root = nullptr;
    char currentPath[kCurrentPathCap] = {};  // relative names are resolved against it
    ReleaseRecordFn releaseRecord = nullptr;  // the owner's; null: the record is not owned
    bool changeUnderEngineLock = false;       // another thread reads the tree under EngineLock
};
extern ObjectTree g_objectTrees[kTreeCount];

// The hash of a node name: MurmurHash2, seed 0, bits 0-30.
uint32_t NameKey(std::string_view name);

// ---- paths -------------------------------------------------------------------

struct ResolvedPath {
    std::string path;   // components joined by "/", no leading "/"
    bool folderMark = false;  // the name ended in "/"
};

// Resolves a name against a current path. ":" starts an absolute name, "."
// and ".." are applied, runs of "/" collapse, and a trailing "/" marks a
// folder. A component holding a blank is refused with ErrorCode 100242 (the
// name) unless blanks are allowed. Double-byte characters are stepped over
// whole. Returns false after reporting.
bool ResolvePath(std::string_view name, std::string_view currentPath, bool allowBlanks, ResolvedPath* out);

// ---- nodes -------------------------------------------------------------------

// Sets up a tree with an unnamed root folder of order `rootOrder`.
bool InitTree(ObjectTree* tree, std::string_view currentPath, int64_t rootOrder = 0);
// Frees every node of the tree, root included.
void DestroyTree(ObjectTree* tree);
// The four engine trees with their start folders: layers "W0" (order 1),
// threads "SYSTEM" (order 100, in a root of order 100), sounds "S0" (order
// 1, changed under EngineLock), menus "M0" (order 0). Records stay empty for
// their owners to attach. False after reporting ErrorCode 100010.
bool InitObjectTrees();
// Sets up one of them afresh, freeing what it held.
bool InitObjectTree(TreeKind kind);
void DestroyObjectTrees();
// Back to the values at process load: every tree freed through its owner's
// release function, then no root, no current path, no release function.
void ResetObjectTrees();
void SetCurrentPath(ObjectTree* tree, std::string_view path);  // cut to 255 bytes

// The node at an absolute path (the root for an empty path), or null.
// The last component is looked up as a folder when folderMark is set and as
// a leaf otherwise.
ObjectNode* FindNode(const ObjectNode* root, std::string_view path, bool folderMark);
// Resolves a name against the tree's current path and finds it; null when
// it does not exist or was refused (then after a report).
ObjectNode* FindByName(ObjectTree* tree, const char* name, bool allowBlanks = false);

// Creates a node under an existing parent folder. A missing inner component
// is ErrorCode 100230 (the component), a null or empty name 900020, a full
// child index or failed allocation 100010; each returns null.
ObjectNode* CreateNode(ObjectNode* root, std::string_view path, bool folder, int64_t order);
// Resolves and creates in one step.
ObjectNode* CreateByName(ObjectTree* tree, const char* name, bool folder, int64_t order, bool allowBlanks = false);

// Moves a node within its parent's list to stand by its new order.
void ReorderNode(ObjectNode* node, int64_t order);
// Two nodes trade their names (each keeps its own folder bit) and are
// indexed under the new names in their own parents.
void SwapNodeNames(ObjectNode* a, ObjectNode* b);
// The child at a list position counted from 1, or null.
ObjectNode* NthChild(const ObjectNode* node, int64_t position);
// Removes a node from its parent, releases its record through its tree and
// frees it; a folder's descendants go first.
void FreeNode(ObjectNode* node);
// Takes a node out of its parent's child index only: lookups by name no
// longer find it, while it keeps its place in the ordered list (and so a
// walk over the list can step past it) until it is freed with FreeNode.
void UnindexNode(ObjectNode* node);
// Frees every descendant of a folder, depth first, leaves before their
// folders; the folder itself stays.
void FreeSubtree(ObjectNode* folder);

}  // namespace runtime
