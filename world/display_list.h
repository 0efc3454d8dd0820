#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/cursor_list.h"
#include "world/display_objects.h"
#include "world/drawing_context.h"
#include "world/key_index.h"

namespace wyrmeld {

// The figures of one layer of the arena, keyed by text and drawn in the
// order they were added, so later figures lie over earlier ones. The list
// owns its figures. It is not bound to a surface: the caller hands it the
// drawing context of the moment.
class DisplayList {
public:
    // Where an object stands in one list, so that a caller who finds the
    // same object again and again (every shell's figure on every move) can
    // do so without its key. A handle outlives its object safely: Find
    // then fails, as it does with a handle of another list or one from
    // before a CopyFrom.
    struct Handle {
        std::uint64_t list = 0;
        void* position = nullptr;
        std::uint64_t serial = 0;
    };

    DisplayList(double width = 500.0, double height = 500.0) : width_(width), height_(height) {}
    // Handles name the list they came from by its identity, which a copy or
    // a move would share.
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Appends the object under the key: 1, or -1 (and the object is
    // discarded) when the key is taken.
    int Add(std::string_view key, std::unique_ptr<DisplayObject> object)
    {
        return Add(key, PackedKey::Of(key), std::move(object));
    }
    // Destroys the object under the key: 1, or -1 when there is none.
    int Remove(std::string_view key) { return Remove(key, PackedKey::Of(key)); }
    // Destroys the object under the key, if there is one, and appends the
    // new object under it, so it lies over every other: Remove then Add in
    // one lookup. Always 1.
    int Replace(std::string_view key, std::unique_ptr<DisplayObject> object)
    {
        return Replace(key, PackedKey::Of(key), std::move(object));
    }
    // Moves the cursor to the key: 1, or -1 with the cursor left alone.
    int Find(std::string_view key) { return Find(key, PackedKey::Of(key)); }
    // The same four with a key packed beforehand, for the tick paths.
    int Add(const ShortKey& key, std::unique_ptr<DisplayObject> object)
    {
        return Add(key.View(), key.Packed(), std::move(object));
    }
    int Remove(const ShortKey& key) { return Remove(key.View(), key.Packed()); }
    int Replace(const ShortKey& key, std::unique_ptr<DisplayObject> object)
    {
        return Replace(key.View(), key.Packed(), std::move(object));
    }
    int Find(const ShortKey& key) { return Find(key.View(), key.Packed()); }
    // The handle of the object at the cursor; when the list is empty, one
    // that names no list (identities start at 1) and so finds nothing.
    Handle CurrentHandle() const
    {
        const Objects::Position position = objects_.CurrentPosition();
        return {position != nullptr ? id_ : 0, position, objects_.CurrentSerial()};
    }
    // Moves the cursor to the handle's object: 1 while that object is still
    // in this list, else -1 with the cursor left alone. Keys are unique and
    // an object keeps its key, so this is the Find of the object's key. A
    // handle that names this list has a position.
    int Find(const Handle& handle)
    {
        if (handle.list != id_ || Objects::SerialAt(handle.position) != handle.serial)
            return -1;
        objects_.MoveTo(handle.position);
        return 1;
    }
    // The object at the cursor, or nullptr.
    DisplayObject* Current();
    void RemoveAll();
    // Makes this list an exact copy of other, each figure cloned.
    void CopyFrom(const DisplayList& other);
    // Destroys every finished object; the others keep their order.
    void PurgeFinished();
    // Draws every object in list order, clipped to the arena inside its
    // outline; nothing when the list is empty.
    void DrawAll(DrawingContext& context);
    // What DrawAll does to the objects when nobody looks: every animation
    // steps on exactly as a drawing would step it, and nothing is painted.
    void AdvanceAll();
    // Paints the empty arena: the outlined rectangle over the whole size.
    void ClearArena(DrawingContext& context) const;

    double Width() const { return width_; }
    double Height() const { return height_; }
    std::size_t Count() const { return objects_.Size(); }
    bool IsEmpty() const { return objects_.IsEmpty(); }

    // Visits (key, object) in list order without moving the cursor.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        objects_.ForEach([&](std::string_view key, const std::unique_ptr<DisplayObject>& object) {
            visit(key, static_cast<const DisplayObject&>(*object));
        });
    }

private:
    using Objects = CursorList<std::unique_ptr<DisplayObject>>;

    int Add(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object);
    int Remove(std::string_view key, const PackedKey& packed);
    int Replace(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object);
    int Find(std::string_view key, const PackedKey& packed);
    // Unlinks the object at the cursor and its key, packed as given, from
    // the index.
    void RemoveCurrent(const PackedKey& packed);
    // Appends an object whose key is not in the list.
    void Append(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object);
    // Counts an object in (+1) or out (-1) of the motion counts below.
    void CountMotion(const DisplayObject* object, int change);
    // The walks of PurgeFinished and AdvanceAll, kept out of their callers,
    // which mostly find nothing to walk for.
    [[gnu::noinline]] void PurgeFinishedByWalk();
    [[gnu::noinline]] void AdvanceByWalk();

    Objects objects_;
    // The last node, where Add appends, so that adding does not walk the list.
    Objects::Position last_ = nullptr;
    // Every key of objects_, so that a lookup does not walk the list; the
    // views point into the list's own key texts.
    KeyIndex<Objects::Position> index_;
    // How many objects are not Still, and how many may finish (a missing
    // object counts as both): with none, AdvanceAll and PurgeFinished would
    // only walk the list, so they leave it at what the walk leaves behind.
    std::size_t animated_ = 0;
    std::size_t finishing_ = 0;
    double width_;
    double height_;
    // This list's identity for its handles: unique in the process, and new
    // after a CopyFrom, whose nodes take the serials of the other list's.
    std::uint64_t id_ = NewIdentity();

    static std::uint64_t NewIdentity();
};

}  // namespace wyrmeld
