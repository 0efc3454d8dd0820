#include "world/display_list.h"

#include <utility>

namespace wyrmeld {

int DisplayList::Add(std::string_view key, std::unique_ptr<DisplayObject> object)
{
    if (Find(key) == 1)
        return -1;
    objects_.Last();
    objects_.Insert(std::move(object), key);
    index_.Insert(objects_.Name(), objects_.CurrentPosition());
    return 1;
}

int DisplayList::Remove(std::string_view key)
{
    if (Find(key) != 1)
        return -1;
    RemoveCurrent();
    return 1;
}

// Keys are unique, so the index finds the node the list's own search would.
// A short list is searched faster than a key is hashed.
int DisplayList::Find(std::string_view key)
{
    if (objects_.Size() <= kShortList)
        return objects_.Find(key);
    const Objects::Position position = index_.Find(key);
    if (position == nullptr)
        return -1;
    objects_.MoveTo(position);
    return 1;
}

void DisplayList::RemoveCurrent()
{
    index_.Erase(objects_.Name());
    objects_.RemoveCurrent();
}

DisplayObject* DisplayList::Current()
{
    std::unique_ptr<DisplayObject>* object = objects_.Data();
    return object != nullptr ? object->get() : nullptr;
}

void DisplayList::RemoveAll()
{
    index_.Clear();
    objects_.Clear();
}

void DisplayList::PurgeFinished()
{
    if (objects_.First() != 1)
        return;
    for (;;) {
        if ((*objects_.Data())->IsFinished() == 0) {
            if (objects_.Next() != 1)
                return;
            continue;
        }
        index_.Erase(objects_.Name());
        if (objects_.RemoveCurrentAndContinue() != 1)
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

void DisplayList::ClearArena(DrawingContext& context) const
{
    context.SetLogicalSize(width_, height_);
    context.OutlinedRectangle(0.0, 0.0, width_, height_);
}

void DisplayList::CopyFrom(const DisplayList& other)
{
    objects_.CopyFrom(other.objects_, [](const std::unique_ptr<DisplayObject>& object) { return object->Clone(); });
    width_ = other.width_;
    height_ = other.height_;
    // The index points at this list's own nodes: built again over them, the
    // cursor put back where the copy left it.
    index_.Clear();
    const Objects::Position cursor = objects_.CurrentPosition();
    if (objects_.First() == 1) {
        do {
            index_.Insert(objects_.Name(), objects_.CurrentPosition());
        } while (objects_.Next() == 1);
    }
    objects_.MoveTo(cursor);
}

}  // namespace wyrmeld
