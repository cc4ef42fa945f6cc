// object_tree.cpp -- object-tree nodes, path resolution, the bucketed child
// index and the ordered child lists.
#include "runtime/object_tree.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "base/engine_state.h"
#include "base/hash.h"
#include "base/sjis.h"
#include "runtime/error_report.h"

namespace runtime {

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

bool IsLead(char c) { return base::IsLeadByte(static_cast<unsigned char>(c)); }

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
        if (base::IsLeadByte(c)) {
            i += 2;
        } else {
            b |= c == ' ' || c == '\t';
            ++i;
        }
    }
    if (b) *blank = true;
    return i < n ? i : n;
}

// Appends the components of s to the path in buf (length *len), dropping
// "." and empty components and letting ".." remove the last one. Returns
// false when a component holds a blank and blanks are refused. *trailingSlash
// tells whether s ends in a single-byte "/".
bool AppendPath(char* buf, size_t* len, std::string_view s, bool allowBlanks, bool* trailingSlash) {
    const char* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    *trailingSlash = false;
    while (i < n) {
        const size_t start = i;
        bool blank = false;
        i = ComponentEnd(s, start, &blank);
        const size_t clen = i - start;
        *trailingSlash = i + 1 == n;
        ++i;  // past the "/"
        if (blank && !allowBlanks) return false;
        if (clen == 0 || (clen == 1 && p[start] == '.')) continue;
        if (clen == 2 && p[start] == '.' && p[start + 1] == '.') {
            // Drop the last component (a ".." at the top stays at the top).
            size_t cut = 0;
            for (size_t k = 0; k < *len; k += IsLead(buf[k]) ? 2 : 1)
                if (buf[k] == '/') cut = k;
            *len = cut;
            continue;
        }
        if (*len) buf[(*len)++] = '/';
        std::memcpy(buf + *len, p + start, clen);
        *len += clen;
    }
    return true;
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
    const ChildIndex& x = *parent->index;
    uint32_t top = key >> 24;
    uint32_t lo = x.bucketStart[top], hi = lo + x.bucketCount[top];
    const uint32_t* keys = x.keys;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (keys[mid] < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

ObjectNode* FindChild(const ObjectNode* parent, std::string_view name, uint32_t key) {
    if (parent->indexCount == 0) return nullptr;
    const ChildIndex& x = *parent->index;
    for (uint32_t i = LowerBound(parent, key); i < parent->indexCount && x.keys[i] == key; ++i) {
        ObjectNode* n = x.nodes[i];
        if (n->nameLength == name.size() && std::memcmp(n->name.data(), name.data(), name.size()) == 0) return n;
    }
    return nullptr;
}

bool IndexAdd(ObjectNode* parent, ObjectNode* child) {
    if (!parent->index) {
        parent->index.reset(new (std::nothrow) ChildIndex);
        if (!parent->index) return false;
        std::memset(parent->index->bucketStart, 0, sizeof parent->index->bucketStart);
        std::memset(parent->index->bucketCount, 0, sizeof parent->index->bucketCount);
    }
    ChildIndex& x = *parent->index;
    const uint32_t key = child->key, top = key >> 24;
    // After every equal key, so equal keys stay in creation order.
    uint32_t pos = LowerBound(parent, key);
    while (pos < parent->indexCount && x.keys[pos] == key) ++pos;
    uint32_t tail = parent->indexCount - pos;
    std::memmove(&x.keys[pos + 1], &x.keys[pos], tail * sizeof(uint32_t));
    std::memmove(&x.nodes[pos + 1], &x.nodes[pos], tail * sizeof(ObjectNode*));
    x.keys[pos] = key;
    x.nodes[pos] = child;
    ++parent->indexCount;
    ++x.bucketCount[top];
    for (uint32_t t = top + 1; t < 257; ++t) ++x.bucketStart[t];
    return true;
}

void IndexRemove(ObjectNode* parent, ObjectNode* child) {
    if (!parent->index) return;
    ChildIndex& x = *parent->index;
    uint32_t pos = parent->indexCount;
    for (uint32_t i = LowerBound(parent, child->key); i < parent->indexCount && x.keys[i] == child->key; ++i)
        if (x.nodes[i] == child) {
            pos = i;
            break;
        }
    if (pos == parent->indexCount) return;
    uint32_t tail = parent->indexCount - pos - 1;
    std::memmove(&x.keys[pos], &x.keys[pos + 1], tail * sizeof(uint32_t));
    std::memmove(&x.nodes[pos], &x.nodes[pos + 1], tail * sizeof(ObjectNode*));
    --parent->indexCount;
    const uint32_t top = child->key >> 24;
    --x.bucketCount[top];
    for (uint32_t t = top + 1; t < 257; ++t) --x.bucketStart[t];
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
    // Without a leading ":" the name is relative; either way the joined
    // text is normalised by the same rules, so a current path written by a
    // script cannot smuggle "." or ".." through.
    const bool absolute = !name.empty() && name[0] == ':';
    std::string& path = out->path;
    path.resize(currentPath.size() + name.size() + 1);
    char* buf = path.data();
    size_t len = 0;
    bool slash = false, ok = true;
    if (!absolute) ok = AppendPath(buf, &len, currentPath, allowBlanks, &slash);
    if (ok) ok = AppendPath(buf, &len, absolute ? name.substr(1) : name, allowBlanks, &slash);
    if (!ok) {
        path.clear();
        out->folderMark = false;
        runtime::ReportError(runtime::kErrPathHasBlank, true, name);
        return false;
    }
    path.resize(len);
    out->folderMark = slash && !name.empty();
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

bool InitObjectTree(TreeKind kind) {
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
    ObjectTree* tree = &g_objectTrees[kind];
    const Start& s = kStart[kind];
    tree->changeUnderEngineLock = s.underLock;
    if (!InitTree(tree, s.currentPath, s.rootOrder) || !CreateNode(tree->root, s.child, s.folder, s.order)) {
        if (!tree->root) runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return false;
    }
    return true;
}

bool InitObjectTrees() {
    for (int t = 0; t < kTreeCount; ++t)
        if (!InitObjectTree(TreeKind(t))) return false;
    return true;
}

void DestroyObjectTrees() {
    for (ObjectTree& t : g_objectTrees) DestroyTree(&t);
}

void ResetObjectTrees() {
    DestroyObjectTrees();
    for (ObjectTree& t : g_objectTrees) t = ObjectTree{};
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
        runtime::ReportErrorPlain(runtime::kErrNamelessObject, true);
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
                runtime::ReportError(runtime::kErrParentMissing, true, std::string(c));
                return nullptr;
            }
        }
    }
    ChangeGuard g(root->tree);
    // The index has room for kMaxChildren; a child beyond it is refused.
    if (parent->indexCount >= kMaxChildren) {
        runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return nullptr;
    }
    ObjectNode* n = NewNode(leaf, folder, order, root->tree);
    if (!n || !IndexAdd(parent, n)) {
        delete n;
        runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return nullptr;
    }
    n->parent = parent;
    ListInsert(parent, n);
    return n;
}

ObjectNode* CreateByName(ObjectTree* tree, const char* name, bool folder, int64_t order, bool allowBlanks) {
    if (!name) {
        runtime::ReportErrorPlain(runtime::kErrNamelessObject, true);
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

void SwapNodeNames(ObjectNode* a, ObjectNode* b) {
    if (!a || !b || a == b || !a->parent || !b->parent) return;
    ChangeGuard g(a->tree);
    IndexRemove(a->parent, a);
    IndexRemove(b->parent, b);
    std::swap(a->name, b->name);
    std::swap(a->nameLength, b->nameLength);
    const uint32_t ka = a->key, kb = b->key;
    a->key = (kb & ~kFolderKeyBit) | (ka & kFolderKeyBit);
    b->key = (ka & ~kFolderKeyBit) | (kb & kFolderKeyBit);
    // Both parents had an index holding these entries, so re-adding fits.
    IndexAdd(a->parent, a);
    IndexAdd(b->parent, b);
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

void UnindexNode(ObjectNode* node) {
    if (!node || !node->parent) return;
    ChangeGuard g(node->tree);
    IndexRemove(node->parent, node);
}

void FreeSubtree(ObjectNode* folder) {
    if (!folder) return;
    ChangeGuard g(folder->tree);
    FreeChildren(folder);
}

}  // namespace runtime
