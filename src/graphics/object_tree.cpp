// object_tree.cpp -- object-tree nodes, path resolution, the bucketed child
// index and the ordered child lists.
#include "graphics/object_tree.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "base/engine_state.h"
#include "base/hash.h"
#include "base/sjis.h"
#include "vm/error_report.h"

namespace graphics {

ObjectTree g_objectTrees[kTreeCount];

namespace {

// Holds EngineLock while a tree that another thread reads is changed.
struct ChangeGuard {
    std::recursive_mutex* m = nullptr;
    explicit ChangeGuard(const ObjectTree* t) {
        if (t && t->changeUnderEngineLock) {
            m = &base::EngineLock();
            m->lock();
        }
    }
    ~ChangeGuard() {
        if (m) m->unlock();
    }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE; }

// End of the component starting at `start`: the next single-byte '/' or the
// end of s. A lead byte takes the byte after it along, whatever it is.
size_t ComponentEnd(std::string_view s, size_t start, bool* blank) {
    const char* p = s.data();
    const size_t n = s.size();
    size_t i = start;
    bool b = false;  // kept local: a store through `blank` could alias the text
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '/') break;
        if (c >= 0x81 && c <= 0xFE) {
            i += 2;
        } else {
            b |= c == ' ' || c == '\t';
            ++i;
        }
    }
    if (b) *blank = true;
    return i < n ? i : n;
}

// Appends one component to a path being built, applying "." and "..".
void AddComponent(std::string& out, std::string_view c) {
    if (c.empty()) return;
    if (c[0] == '.' && c.size() <= 2) {
        if (c.size() == 1) return;
        if (c[1] == '.') {
            // Drop the last component (a ".." at the top stays at the top).
            size_t cut = 0;
            for (size_t i = 0; i < out.size(); i += IsLead(out[i]) ? 2 : 1)
                if (out[i] == '/') cut = i;
            out.resize(cut);
            return;
        }
    }
    if (!out.empty()) out += '/';
    out.append(c);
}

// Splits s at single-byte '/' (stepping over double-byte characters) and
// feeds each component to AddComponent. Returns false when a component holds
// a blank and blanks are refused.
bool AddPath(std::string& out, std::string_view s, bool allowBlanks) {
    size_t start = 0;
    for (;;) {
        bool blank = false;
        size_t end = ComponentEnd(s, start, &blank);
        if (blank && !allowBlanks) return false;
        AddComponent(out, s.substr(start, end - start));
        if (end >= s.size()) return true;
        start = end + 1;
    }
}

// The next component of a normalised path from *pos; advances past its "/".
std::string_view NextComponent(std::string_view path, size_t* pos) {
    bool blank = false;
    size_t start = *pos, end = ComponentEnd(path, start, &blank);
    *pos = end < path.size() ? end + 1 : end;
    return path.substr(start, end - start);
}

// Index position of the first entry with a key not less than `key`, within
// the run of the key's top byte.
uint32_t LowerBound(const ObjectNode* parent, uint32_t key) {
    uint32_t top = key >> 24;
    uint32_t lo = parent->bucketStart[top], hi = lo + parent->bucketCount[top];
    const uint32_t* keys = parent->indexKeys.get();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (keys[mid] < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

ObjectNode* FindChild(const ObjectNode* parent, std::string_view name, uint32_t key) {
    if (parent->indexCount == 0) return nullptr;
    const uint32_t* keys = parent->indexKeys.get();
    for (uint32_t i = LowerBound(parent, key); i < parent->indexCount && keys[i] == key; ++i) {
        ObjectNode* n = parent->indexNodes[i];
        if (n->nameLength == name.size() && std::memcmp(n->name.data(), name.data(), name.size()) == 0) return n;
    }
    return nullptr;
}

bool IndexAdd(ObjectNode* parent, ObjectNode* child) {
    if (!parent->indexKeys) {
        parent->indexKeys.reset(new (std::nothrow) uint32_t[kMaxChildren]);
        parent->indexNodes.reset(new (std::nothrow) ObjectNode*[kMaxChildren]);
        if (!parent->indexKeys || !parent->indexNodes) {
            parent->indexKeys.reset();
            parent->indexNodes.reset();
            return false;
        }
    }
    const uint32_t key = child->key, top = key >> 24;
    // After every equal key, so equal keys stay in creation order.
    uint32_t pos = LowerBound(parent, key);
    while (pos < parent->indexCount && parent->indexKeys[pos] == key) ++pos;
    uint32_t tail = parent->indexCount - pos;
    std::memmove(&parent->indexKeys[pos + 1], &parent->indexKeys[pos], tail * sizeof(uint32_t));
    std::memmove(&parent->indexNodes[pos + 1], &parent->indexNodes[pos], tail * sizeof(ObjectNode*));
    parent->indexKeys[pos] = key;
    parent->indexNodes[pos] = child;
    ++parent->indexCount;
    ++parent->bucketCount[top];
    for (uint32_t t = top + 1; t < 257; ++t) ++parent->bucketStart[t];
    return true;
}

void IndexRemove(ObjectNode* parent, ObjectNode* child) {
    uint32_t pos = parent->indexCount;
    for (uint32_t i = LowerBound(parent, child->key); i < parent->indexCount && parent->indexKeys[i] == child->key; ++i)
        if (parent->indexNodes[i] == child) {
            pos = i;
            break;
        }
    if (pos == parent->indexCount) return;
    uint32_t tail = parent->indexCount - pos - 1;
    std::memmove(&parent->indexKeys[pos], &parent->indexKeys[pos + 1], tail * sizeof(uint32_t));
    std::memmove(&parent->indexNodes[pos], &parent->indexNodes[pos + 1], tail * sizeof(ObjectNode*));
    --parent->indexCount;
    const uint32_t top = child->key >> 24;
    --parent->bucketCount[top];
    for (uint32_t t = top + 1; t < 257; ++t) --parent->bucketStart[t];
}

// Inserts a node into its parent's list before the first sibling of greater
// order, which is after the last sibling of order not greater: searched from
// the end, so appending in rising order costs nothing.
void ListInsert(ObjectNode* parent, ObjectNode* n) {
    ObjectNode* after = parent->lastChild;
    while (after && after->order > n->order) after = after->prev;
    n->prev = after;
    n->next = after ? after->next : parent->firstChild;
    if (n->next) n->next->prev = n;
    else parent->lastChild = n;
    if (after) after->next = n;
    else parent->firstChild = n;
    ++parent->childCount;
}

void ListRemove(ObjectNode* parent, ObjectNode* n) {
    if (n->prev) n->prev->next = n->next;
    else parent->firstChild = n->next;
    if (n->next) n->next->prev = n->prev;
    else parent->lastChild = n->prev;
    n->prev = n->next = nullptr;
    --parent->childCount;
}

ObjectNode* NewNode(std::string_view name, bool folder, int64_t order, ObjectTree* tree) {
    auto* n = new (std::nothrow) ObjectNode{};
    if (!n) return nullptr;
    n->name.assign(name);
    n->nameLength = static_cast<uint32_t>(name.size());
    n->key = NameKey(name) | (folder ? kFolderKeyBit : 0);
    n->folder = folder ? 1 : 0;
    n->order = order;
    n->tree = tree;
    return n;
}

// Releases the node's record and the node itself; it is already unlinked
// and has no children.
void ReleaseNode(ObjectNode* n) {
    if (n->record && n->tree && n->tree->releaseRecord) n->tree->releaseRecord(n);
    delete n;
}

void FreeChildren(ObjectNode* folder) {
    while (ObjectNode* c = folder->lastChild) {
        FreeChildren(c);
        ListRemove(folder, c);
        IndexRemove(folder, c);
        ReleaseNode(c);
    }
}

}  // namespace

uint32_t NameKey(std::string_view name) { return base::MurmurHash2(name) & ~kFolderKeyBit; }

bool ResolvePath(std::string_view name, std::string_view currentPath, bool allowBlanks, ResolvedPath* out) {
    std::string& p = out->path;
    p.clear();
    out->folderMark = false;
    // One pass over the name: does it hold ".", "/" or ":", and does it end
    // in a single-byte "/"?
    bool special = false, trailingSlash = false;
    const char* np = name.data();
    for (size_t i = 0, n = name.size(); i < n;) {
        const unsigned char c = static_cast<unsigned char>(np[i]);
        trailingSlash = c == '/';
        if (c >= 0x81 && c <= 0xFE) {
            i += 2;
            continue;
        }
        special |= c == '.' || c == '/' || c == ':';
        ++i;
    }
    bool ok;
    if (special && name[0] == ':') {
        ok = AddPath(p, name.substr(1), allowBlanks);
    } else {
        // The current path can be written by scripts, so it goes through the
        // same rules as the name.
        ok = AddPath(p, currentPath, allowBlanks);
        if (ok) ok = AddPath(p, name, allowBlanks);
    }
    if (!ok) {
        vm::ReportError(100242, true, name);
        p.clear();
        return false;
    }
    out->folderMark = trailingSlash;
    return true;
}

bool InitTree(ObjectTree* tree, std::string_view currentPath, int64_t rootOrder) {
    DestroyTree(tree);
    tree->root = NewNode("", true, rootOrder, tree);
    SetCurrentPath(tree, currentPath);
    return tree->root != nullptr;
}

void DestroyTree(ObjectTree* tree) {
    if (!tree->root) return;
    ChangeGuard g(tree);
    FreeChildren(tree->root);
    ReleaseNode(tree->root);
    tree->root = nullptr;
}

bool InitObjectTrees() {
    struct Start {
        const char* currentPath;
        int64_t rootOrder;
        const char* child;
        bool folder;
        int64_t order;
        bool underLock;
    };
    static const Start kStart[] = {
        /* kLayerTree  */ {"W0", 0, "W0", true, 1, false},
        /* kThreadTree */ {"", 100, "SYSTEM", false, 100, false},
        /* kSoundTree  */ {"S0", 0, "S0", true, 1, true},
        /* kMenuTree   */ {"M0", 0, "M0", true, 0, false},
    };
    static_assert(std::size(kStart) == kTreeCount, "kStart out of step with TreeKind");
    for (int t = 0; t < kTreeCount; ++t) {
        ObjectTree* tree = &g_objectTrees[t];
        tree->changeUnderEngineLock = kStart[t].underLock;
        if (!InitTree(tree, kStart[t].currentPath, kStart[t].rootOrder) ||
            !CreateNode(tree->root, kStart[t].child, kStart[t].folder, kStart[t].order)) {
            if (!tree->root) vm::ReportErrorPlain(100010, true);
            return false;
        }
    }
    return true;
}

void DestroyObjectTrees() {
    for (ObjectTree& t : g_objectTrees) DestroyTree(&t);
}

void SetCurrentPath(ObjectTree* tree, std::string_view path) {
    base::CopyBounded(tree->currentPath, sizeof tree->currentPath, path);
}

ObjectNode* FindNode(const ObjectNode* root, std::string_view path, bool folderMark) {
    const ObjectNode* n = root;
    size_t pos = 0;
    while (n && pos < path.size()) {
        std::string_view c = NextComponent(path, &pos);
        bool last = pos >= path.size();
        uint32_t key = NameKey(c) | (!last || folderMark ? kFolderKeyBit : 0);
        n = FindChild(n, c, key);
    }
    return const_cast<ObjectNode*>(n);
}

ObjectNode* FindByName(ObjectTree* tree, const char* name, bool allowBlanks) {
    if (!name || !tree->root) return nullptr;
    ResolvedPath r;
    if (!ResolvePath(name, tree->currentPath, allowBlanks, &r)) return nullptr;
    return FindNode(tree->root, r.path, r.folderMark);
}

ObjectNode* CreateNode(ObjectNode* root, std::string_view path, bool folder, int64_t order) {
    // Split off the last component; the rest names the parent folder.
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += IsLead(path[i]) ? 2 : 1)
        if (path[i] == '/') cut = i;
    std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (!root || leaf.empty()) {
        vm::ReportErrorPlain(900020, true);
        return nullptr;
    }
    ObjectNode* parent = root;
    if (cut != std::string_view::npos) {
        std::string_view inner = path.substr(0, cut);
        size_t pos = 0;
        while (pos < inner.size()) {
            std::string_view c = NextComponent(inner, &pos);
            parent = FindChild(parent, c, NameKey(c) | kFolderKeyBit);
            if (!parent) {
                vm::ReportError(100230, true, std::string(c));
                return nullptr;
            }
        }
    }
    ChangeGuard g(root->tree);
    // The index has room for kMaxChildren; a child beyond it is refused.
    if (parent->indexCount >= kMaxChildren) {
        vm::ReportErrorPlain(100010, true);
        return nullptr;
    }
    ObjectNode* n = NewNode(leaf, folder, order, root->tree);
    if (!n || !IndexAdd(parent, n)) {
        delete n;
        vm::ReportErrorPlain(100010, true);
        return nullptr;
    }
    n->parent = parent;
    ListInsert(parent, n);
    return n;
}

ObjectNode* CreateByName(ObjectTree* tree, const char* name, bool folder, int64_t order, bool allowBlanks) {
    if (!name) {
        vm::ReportErrorPlain(900020, true);
        return nullptr;
    }
    ResolvedPath r;
    if (!ResolvePath(name, tree->currentPath, allowBlanks, &r)) return nullptr;
    return CreateNode(tree->root, r.path, folder, order);
}

void ReorderNode(ObjectNode* node, int64_t order) {
    ChangeGuard g(node->tree);
    node->order = order;
    if (!node->parent) return;
    ListRemove(node->parent, node);
    ListInsert(node->parent, node);
}

ObjectNode* NthChild(const ObjectNode* node, int64_t position) {
    if (position < 1 || position > node->childCount) return nullptr;
    ObjectNode* c = node->firstChild;
    for (int64_t i = 1; c && i < position; ++i) c = c->next;
    return c;
}

void FreeNode(ObjectNode* node) {
    if (!node) return;
    ChangeGuard g(node->tree);
    FreeChildren(node);
    if (ObjectNode* parent = node->parent) {
        ListRemove(parent, node);
        IndexRemove(parent, node);
    } else if (node->tree && node->tree->root == node) {
        node->tree->root = nullptr;
    }
    ReleaseNode(node);
}

void FreeSubtree(ObjectNode* folder) {
    if (!folder) return;
    ChangeGuard g(folder->tree);
    FreeChildren(folder);
}

}  // namespace graphics
