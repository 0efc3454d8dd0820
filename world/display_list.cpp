#include "world/display_list.h"

#include <atomic>
#include <utility>

namespace wyrmeld {

// Battles run on several threads at once (tournaments), each with its own
// lists; only the counter is shared.
std::uint64_t DisplayList::NewIdentity()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

int DisplayList::Add(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object)
{
    if (Find(key, packed) == 1)
        return -1;
    Append(key, packed, std::move(object));
    return 1;
}

// Moving onto the kept last node is what the list's own Last() does, without
// the walk.
void DisplayList::Append(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object)
{
    CountMotion(object.get(), 1);
    objects_.MoveTo(last_);
    objects_.Insert(std::move(object), key);
    last_ = objects_.CurrentPosition();
    index_.Insert(objects_.Name(), packed, last_);
}

int DisplayList::Remove(std::string_view key, const PackedKey& packed)
{
    if (Find(key, packed) != 1)
        return -1;
    RemoveCurrent(packed);
    return 1;
}

int DisplayList::Replace(std::string_view key, const PackedKey& packed, std::unique_ptr<DisplayObject> object)
{
    // After the removal the key is free, so the Find of Add would fail.
    Remove(key, packed);
    Append(key, packed, std::move(object));
    return 1;
}

// Keys are unique, so the index finds the node the list's own search would.
int DisplayList::Find(std::string_view key, const PackedKey& packed)
{
    const Objects::Position position = index_.Find(key, packed);
    if (position == nullptr)
        return -1;
    objects_.MoveTo(position);
    return 1;
}

// Removing the last node leaves the cursor on its predecessor (or on none),
// which is then the last node.
void DisplayList::RemoveCurrent(const PackedKey& packed)
{
    const bool wasLast = objects_.CurrentPosition() == last_;
    CountMotion(objects_.Data()->get(), -1);
    index_.Erase(objects_.Name(), packed);
    objects_.RemoveCurrent();
    if (wasLast)
        last_ = objects_.CurrentPosition();
}

DisplayObject* DisplayList::Current()
{
    std::unique_ptr<DisplayObject>* object = objects_.Data();
    return object != nullptr ? object->get() : nullptr;
}

void DisplayList::CountMotion(const DisplayObject* object, int change)
{
    const DisplayObject::Motion motion = object != nullptr ? object->GetMotion() : DisplayObject::Motion::MayFinish;
    if (motion != DisplayObject::Motion::Still)
        animated_ += static_cast<std::size_t>(change);
    if (motion == DisplayObject::Motion::MayFinish)
        finishing_ += static_cast<std::size_t>(change);
}

void DisplayList::RemoveAll()
{
    index_.Clear();
    objects_.Clear();
    last_ = nullptr;
    animated_ = 0;
    finishing_ = 0;
}

// The walk asks the objects and ends on the last node that is left.
void DisplayList::PurgeFinished()
{
    if (finishing_ == 0) {
        objects_.MoveTo(last_);
        return;
    }
    PurgeFinishedByWalk();
}

// Only the objects that may finish are asked; the others would answer 0.
void DisplayList::PurgeFinishedByWalk()
{
    if (objects_.First() != 1)
        return;
    for (;;) {
        const DisplayObject& object = **objects_.Data();
        if (object.GetMotion() != DisplayObject::Motion::MayFinish || object.IsFinished() == 0) {
            if (objects_.Next() != 1)
                return;
            continue;
        }
        const bool wasLast = objects_.CurrentPosition() == last_;
        CountMotion(&object, -1);
        index_.Erase(objects_.Name());
        const int goesOn = objects_.RemoveCurrentAndContinue();
        if (wasLast)
            last_ = objects_.CurrentPosition();
        if (goesOn != 1)
            return;
    }
}

void DisplayList::DrawAll(DrawingContext& context)
{
    if (objects_.IsEmpty())
        return;
    context.SetLogicalSize(width_, height_);
    context.SetClip(1.0, 1.0, width_ - 1.0, height_ - 1.0);
    objects_.ForEach([&](std::string_view, const std::unique_ptr<DisplayObject>& object) { object->Draw(context); });
    context.ResetClip();
}

void DisplayList::AdvanceAll()
{
    if (animated_ != 0)
        AdvanceByWalk();
}

void DisplayList::AdvanceByWalk()
{
    objects_.ForEach([](std::string_view, const std::unique_ptr<DisplayObject>& object) { object->Advance(); });
}

void DisplayList::ClearArena(DrawingContext& context) const
{
    context.SetLogicalSize(width_, height_);
    context.OutlinedRectangle(0.0, 0.0, width_, height_);
}

void DisplayList::CopyFrom(const DisplayList& other)
{
    if (&other == this)
        return;
    id_ = NewIdentity();
    objects_.CopyFrom(other.objects_, [](const std::unique_ptr<DisplayObject>& object) { return object->Clone(); });
    width_ = other.width_;
    height_ = other.height_;
    // The index, the last node and the motion counts are made again over
    // this list's own nodes and clones, the cursor put back where the copy
    // left it.
    index_.Clear();
    last_ = nullptr;
    animated_ = 0;
    finishing_ = 0;
    const Objects::Position cursor = objects_.CurrentPosition();
    if (objects_.First() == 1) {
        do {
            last_ = objects_.CurrentPosition();
            index_.Insert(objects_.Name(), last_);
            CountMotion(objects_.Data()->get(), 1);
        } while (objects_.Next() == 1);
    }
    objects_.MoveTo(cursor);
}

}  // namespace wyrmeld
