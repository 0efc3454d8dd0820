#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace wyrmeld {

// The runtime's one container for everything kept by name: a doubly linked
// list of named values with a single cursor through which every operation
// works, and a stack of ten saved cursor positions so that a nested walk can
// run while an outer walk of the same list is in progress. Operations answer
// 1 for success and -1 for failure or "not there".
//
// The list owns its values. Nodes that leave the list go to a spare list and
// are reused by later inserts, so steady battle traffic (scan lists rebuilt
// on every scan, shells fired and freed) does not allocate once warmed up.
template <typename T>
class CursorList {
public:
    CursorList() = default;
    // A copy has its own nodes with the same names, values and serial
    // numbers, its cursor on the same position and the same saved positions;
    // only lists of copyable values can be copied.
    CursorList(const CursorList& other) requires std::copy_constructible<T> { CopyFrom(other); }
    CursorList& operator=(const CursorList& other) requires std::copy_constructible<T>
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    // A move takes the nodes, the cursor and the saved positions and leaves
    // an empty list.
    CursorList(CursorList&& other) noexcept { TakeFrom(other); }
    CursorList& operator=(CursorList&& other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    ~CursorList() { Release(); }

    // Links a new node right after the cursor (or as the only node) and moves
    // the cursor onto it.
    int Insert(T value, std::string_view name)
    {
        Node* node = TakeNode();
        node->SetName(name);
        node->value = std::move(value);
        node->serial = nextSerial_++;
        if (current_ == nullptr) {
            node->prev = nullptr;
            node->next = nullptr;
            head_ = node;
        } else {
            node->prev = current_;
            node->next = current_->next;
            if (current_->next != nullptr)
                current_->next->prev = node;
            current_->next = node;
        }
        current_ = node;
        ++size_;
        ++changes_;
        return 1;
    }

    // Unlinks the current node; the cursor moves to its successor, else to
    // its predecessor, else to none.
    int RemoveCurrent()
    {
        if (current_ == nullptr)
            return -1;
        Node* node = current_;
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            head_ = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        current_ = node->next != nullptr ? node->next : node->prev;
        --size_;
        ++changes_;
        GiveBack(node);
        return 1;
    }

    // Removes the current node in a walk from the first node to the last:
    // 1 when the walk goes on, with the cursor on the removed node's
    // successor; -1 when the removed node was the last, so the walk is over
    // (the cursor is then on its predecessor, or the list is empty). A walk
    // cannot tell this from RemoveCurrent alone, which moves the cursor
    // forward in the middle of the list and back at its end.
    int RemoveCurrentAndContinue()
    {
        if (current_ == nullptr)
            return -1;
        const bool wasLast = current_->next == nullptr;
        RemoveCurrent();
        return wasLast ? -1 : 1;
    }

    int First()
    {
        if (current_ == nullptr)
            return -1;
        current_ = head_;
        return 1;
    }

    int Last()
    {
        if (current_ == nullptr)
            return -1;
        while (current_->next != nullptr)
            current_ = current_->next;
        return 1;
    }

    int Next()
    {
        if (current_ == nullptr || current_->next == nullptr)
            return -1;
        current_ = current_->next;
        return 1;
    }

    // Searches from the first node for the first node with exactly this name;
    // on failure the cursor stays where it was.
    int Find(std::string_view name)
    {
        for (Node* node = head_; node != nullptr; node = node->next) {
            if (node->Name() == name) {
                current_ = node;
                return 1;
            }
        }
        return -1;
    }

    // The value of the first node for which match(name, value) holds, or
    // nullptr; the cursor and the saved positions stay as they are.
    template <typename Match>
    T* FindValue(Match&& match)
    {
        for (Node* node = head_; node != nullptr; node = node->next) {
            if (match(node->Name(), node->value))
                return &node->value;
        }
        return nullptr;
    }

    int SetData(T value)
    {
        if (current_ == nullptr)
            return -1;
        current_->value = std::move(value);
        ++changes_;
        return 1;
    }

    // The current node's value, or nullptr when the list is empty.
    T* Data() { return current_ != nullptr ? &current_->value : nullptr; }
    const T* Data() const { return current_ != nullptr ? &current_->value : nullptr; }

    // The current node's name; empty when the list is empty.
    std::string_view Name() const { return current_ != nullptr ? current_->Name() : std::string_view(); }

    // Pushes the cursor's node and moves to the first node; ignored on an
    // empty list or when ten positions are already saved.
    void SaveCursor()
    {
        if (current_ == nullptr || savedCount_ >= kSavedPositions)
            return;
        saved_[static_cast<std::size_t>(savedCount_++)] = current_->serial;
        current_ = head_;
    }

    // Pops the last saved position and walks from the first node to it; when
    // that node has left the list meanwhile, the cursor ends on the first
    // node. Nodes are recognised by a serial number, never by a pointer that
    // may have been freed and reused.
    void RestoreCursor()
    {
        if (current_ == nullptr || savedCount_ == 0)
            return;
        const std::uint64_t serial = saved_[static_cast<std::size_t>(--savedCount_)];
        current_ = head_;
        for (Node* node = head_; node != nullptr; node = node->next) {
            if (node->serial == serial) {
                current_ = node;
                return;
            }
        }
    }

    void Clear()
    {
        if (First() != 1)
            return;
        while (RemoveCurrent() == 1) {
        }
    }

    // An opaque handle to the current node (nullptr when the list is empty),
    // for an index kept beside the list. It stays valid while the node is in
    // the list; MoveTo takes only such a handle.
    using Position = void*;
    Position CurrentPosition() const { return current_; }
    void MoveTo(Position position) { current_ = static_cast<Node*>(position); }
    // The serial number of the current node (0 when the list is empty), and
    // of the node at a handle of this list: 0 once that node has left the
    // list. A node that leaves waits in the spare list, which is freed only
    // when the list is destroyed or assigned, so a handle of this list can
    // always be read; together with its serial it tells whether the node is
    // still there without a search. CopyFrom hands the nodes the other
    // list's serials, so a handle from before a copy tells nothing.
    std::uint64_t CurrentSerial() const { return current_ != nullptr ? current_->serial : 0; }
    static std::uint64_t SerialAt(Position position) { return static_cast<const Node*>(position)->serial; }

    // Makes this list an exact copy of other, values copied by clone(value):
    // the same names in the same order, the cursor on the same node and the
    // same saved positions, so every later operation answers as it would on
    // other. Nodes are reused where this list has them; a copy allocates, so
    // it is for snapshots, not for tick paths.
    template <typename Clone>
    void CopyFrom(const CursorList& other, Clone&& clone)
    {
        if (&other == this)
            return;
        Clear();
        Node* last = nullptr;
        for (const Node* source = other.head_; source != nullptr; source = source->next) {
            Node* node = TakeNode();
            node->SetName(source->Name());
            node->value = clone(source->value);
            node->serial = source->serial;
            node->prev = last;
            node->next = nullptr;
            if (last != nullptr)
                last->next = node;
            else
                head_ = node;
            if (source == other.current_)
                current_ = node;
            last = node;
        }
        size_ = other.size_;
        saved_ = other.saved_;
        savedCount_ = other.savedCount_;
        nextSerial_ = other.nextSerial_;
        ++changes_;
    }
    void CopyFrom(const CursorList& other)
    {
        CopyFrom(other, [](const T& value) { return value; });
    }

    bool IsEmpty() const { return current_ == nullptr; }
    std::size_t Size() const { return size_; }
    int SavedCount() const { return savedCount_; }
    // A count that grows whenever the list's own operations change which
    // nodes it holds or the value of one (Insert, RemoveCurrent, SetData,
    // CopyFrom, a move to or from it), and never goes back: an index kept
    // beside the list holds for as long as the count is the one it was made
    // at. Cursor moves leave it alone; so do values changed in place through
    // Data() or FindValue, which an index of such values must not rely on.
    std::uint64_t Changes() const { return changes_; }

    // Visits every node from the first to the last as (name, value) without
    // moving the cursor: for readers such as the battle record and drawing
    // that must not disturb a walk whose cursor position matters.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (const Node* node = head_; node != nullptr; node = node->next)
            visit(node->Name(), node->value);
    }

private:
    static constexpr int kSavedPositions = 10;

    struct Node {
        // The name is the first nameLength bytes of text. A reused node keeps
        // its text's size, at least that of the library's inline buffer, so a
        // name that fits is copied over it without the library's general
        // replace, which costs several times the copy.
        std::string text = std::string(kInlineText, '\0');
        std::size_t nameLength = 0;
        T value{};
        Node* next = nullptr;
        Node* prev = nullptr;
        std::uint64_t serial = 0;

        std::string_view Name() const { return {text.data(), nameLength}; }
        void SetName(std::string_view name)
        {
            if (name.size() <= 16 && name.size() <= text.size())
                CopyShort(text.data(), name.data(), name.size());
            else
                text.assign(name.data(), name.size());
            nameLength = name.size();
        }
    };

    // A new node's text: 15 bytes fit in the inline buffer of the standard
    // libraries we build with, so it takes no allocation.
    static constexpr std::size_t kInlineText = 15;

    // Copies up to 16 bytes as two words, two half words or three bytes that
    // may overlap: fewer instructions than a call of memcpy with a variable
    // length, for the short names of the tick paths.
    static void CopyShort(char* to, const char* from, std::size_t length)
    {
        if (length >= 8) {
            CopyEnds<std::uint64_t>(to, from, length);
        } else if (length >= 4) {
            CopyEnds<std::uint32_t>(to, from, length);
        } else if (length > 0) {
            to[0] = from[0];
            to[length / 2] = from[length / 2];
            to[length - 1] = from[length - 1];
        }
    }
    // The first and the last word of a text of one to two words, which
    // together cover all of it.
    template <typename Word>
    static void CopyEnds(char* to, const char* from, std::size_t length)
    {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + length - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + length - sizeof(Word), &tail, sizeof(Word));
    }

    void TakeFrom(CursorList& other)
    {
        head_ = std::exchange(other.head_, nullptr);
        current_ = std::exchange(other.current_, nullptr);
        spare_ = std::exchange(other.spare_, nullptr);
        saved_ = other.saved_;
        savedCount_ = std::exchange(other.savedCount_, 0);
        nextSerial_ = other.nextSerial_;
        size_ = std::exchange(other.size_, 0);
        ++changes_;
        ++other.changes_;
    }

    void Release()
    {
        Clear();
        while (spare_ != nullptr) {
            Node* next = spare_->next;
            delete spare_;
            spare_ = next;
        }
    }

    Node* TakeNode()
    {
        if (spare_ == nullptr)
            return new Node();
        Node* node = spare_;
        spare_ = node->next;
        return node;
    }

    void GiveBack(Node* node)
    {
        node->value = T{};  // releases what the value owns now, not at reuse
        node->serial = 0;   // no longer in the list (SerialAt)
        node->prev = nullptr;
        node->next = spare_;
        spare_ = node;
    }

    Node* head_ = nullptr;
    Node* current_ = nullptr;
    Node* spare_ = nullptr;
    std::array<std::uint64_t, kSavedPositions> saved_{};
    int savedCount_ = 0;
    std::uint64_t nextSerial_ = 1;
    std::size_t size_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace wyrmeld
