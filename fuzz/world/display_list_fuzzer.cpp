// Drives one display list with a stream of operations read from the input
// (add, remove, replace, find by key or by a handle kept from an earlier
// find, change the current figure, draw, step the animations without
// drawing, purge, empty) and checks it against a plain model: keys unique,
// order kept, the cursor never on a figure that is gone, a handle finding its
// figure exactly while it is there, finished figures purged and only those.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "world/display_list.h"
#include "world/display_objects.h"

namespace {

using wyrmeld::fuzz::Check;

// Hands out the input byte by byte. Past the end it gives zeros, so an operation cut short by the
// end of the input still gets all its operands and the position never leaves the data.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return position_ >= size_; }
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    // Asks for eight bytes in either case, so the form chosen does not shift what follows. An even
    // first byte gives a small value: bytes[1] of 0xFE is -2, times 4 is -8, and bytes[2] of 128
    // adds 0.5, making -7.5.
    double Double()
    {
        std::uint8_t bytes[8] = {};
        for (std::uint8_t& byte : bytes)
            byte = Byte();
        // Small values are the common case; raw bit patterns bring NaN,
        // infinities and huge values.
        if ((bytes[0] & 1) == 0)
            return static_cast<double>(static_cast<std::int8_t>(bytes[1])) * 4.0 + bytes[2] / 256.0;
        double value = 0.0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Records what is drawn and checks that drawing happens inside a clip.
class RecordingContext final : public wyrmeld::DrawingContext {
public:
    void SetLogicalSize(double width, double height) override
    {
        Check(width == 500.0 && height == 500.0, "the list's logical size is the arena");
    }
    void SetClip(double, double, double, double) override { clipped_ = true; }
    void ResetClip() override { clipped_ = false; }
    void FillRectangle(int, int, int, int, wyrmeld::Colour) override { Primitive(); }
    void Ellipse(int, int, int, int) override { Primitive(); }
    // Counted without the clip check, so an outline may be drawn while no clip is set.
    void OutlinedRectangle(double, double, double, double) override { ++primitives; }

    std::size_t primitives = 0;

private:
    void Primitive()
    {
        Check(clipped_, "figures are drawn inside the arena's clip");
        ++primitives;
    }

    bool clipped_ = false;
};

std::unique_ptr<wyrmeld::DisplayObject> MakeFigure(std::uint8_t kind)
{
    switch (kind % 4) {
    case 0:
        return std::make_unique<wyrmeld::TankFigure>();
    case 1:
        return std::make_unique<wyrmeld::ShellFigure>();
    case 2:
        return std::make_unique<wyrmeld::ShellBoom>();
    default:
        return std::make_unique<wyrmeld::TankBoom>();
    }
}

// Keys as the world makes them, from a small set so that they collide.
std::string MakeKey(std::uint8_t byte)
{
    // The remainder by 4 picks the form of the key and a second remainder its number: byte 12
    // gives "4", 21 gives "SH5" and 14 gives "TankBoom6".
    switch (byte % 4) {
    case 0:
        return std::to_string(byte % 8);
    case 1:
        return "SH" + std::to_string(byte % 16);
    case 2:
        return "TankBoom" + std::to_string(byte % 8);
    default:
        return byte % 8 == 0 ? std::string() : std::string(static_cast<std::size_t>(byte % 8) * 40, 'K');
    }
}

using Model = std::vector<std::pair<std::string, const wyrmeld::DisplayObject*>>;

// The first match is the only one, as the model never holds a key twice: an added key is appended
// just when it is absent, and a replaced one is erased first.
Model::iterator FindInModel(Model& model, const std::string& key)
{
    return std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == key; });
}

// Compares size, keys, order and identity in one walk. The model's pointers do not own the
// figures, and here only their addresses are compared.
void CheckAgainstModel(const wyrmeld::DisplayList& list, const Model& model)
{
    Check(list.Count() == model.size(), "the list holds the model's figures");
    std::size_t index = 0;
    list.ForEach([&](std::string_view key, const wyrmeld::DisplayObject& object) {
        Check(index < model.size(), "no more figures than added");
        Check(key == model[index].first, "figures keep the order they were added in");
        Check(&object == model[index].second, "each key keeps its own figure");
        ++index;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input(data, size);
    wyrmeld::DisplayList list;
    Model model;
    RecordingContext context;
    // Handles taken by finds, with the figure each was taken at (nullptr
    // once that figure has left the list).
    struct KeptHandle {
        wyrmeld::DisplayList::Handle handle;
        const wyrmeld::DisplayObject* object;
    };
    constexpr std::size_t kMostHandles = 8;
    std::vector<KeptHandle> handles;

    // Each operation starts with one byte whose remainder by 10 selects it; the limit of 2000
    // bounds the work a long input can cause.
    for (int operation = 0; operation < 2000 && !input.AtEnd(); ++operation) {
        const std::uint8_t code = input.Byte();
        switch (code % 10) {
        case 0: {
            const std::string key = MakeKey(input.Byte());
            auto figure = MakeFigure(input.Byte());
            // The address is taken before the move empties figure. If Add refuses, the figure may
            // be gone, so raw goes into the model only after a success.
            const wyrmeld::DisplayObject* raw = figure.get();
            const bool present = FindInModel(model, key) != model.end();
            const int result = list.Add(key, std::move(figure));
            Check(result == (present ? -1 : 1), "Add refuses exactly a key that is taken");
            if (!present)
                model.emplace_back(key, raw);
            break;
        }
        case 1: {
            const std::uint8_t choice = input.Byte();
            const std::string key = MakeKey(input.Byte());
            const auto entry = FindInModel(model, key);
            if (choice % 2 == 0) {
                const int result = list.Remove(key);
                Check(result == (entry != model.end() ? 1 : -1), "Remove answers whether the key was there");
                if (entry != model.end())
                    model.erase(entry);
                break;
            }
            // The low bit of choice already selected Replace, so the other bits pick the figure:
            // choice 5 gives 2, a ShellBoom.
            auto figure = MakeFigure(choice / 2);
            const wyrmeld::DisplayObject* raw = figure.get();
            Check(list.Replace(key, std::move(figure)) == 1, "Replace always takes the figure");
            Check(list.Current() == raw, "Replace leaves the cursor on the new figure");
            // A replaced figure moves to the end of the order: with keys 0, SH1 and SH5, replacing
            // 0 gives SH1, SH5, 0. Updating the entry in place would fail the order check.
            if (entry != model.end())
                model.erase(entry);
            model.emplace_back(key, raw);
            break;
        }
        case 2: {
            const std::uint8_t choice = input.Byte();
            // Kept because a miss, by key or by handle, has to leave the cursor where it was.
            const wyrmeld::DisplayObject* before = list.Current();
            if (choice % 2 == 1 && !handles.empty()) {
                const KeptHandle& kept = handles[choice / 2 % handles.size()];
                const int result = list.Find(kept.handle);
                Check(result == (kept.object != nullptr ? 1 : -1), "a handle finds its figure while it is there");
                Check(list.Current() == (kept.object != nullptr ? kept.object : before),
                      "a handle moves the cursor only on a hit");
                break;
            }
            const std::string key = MakeKey(input.Byte());
            const auto entry = FindInModel(model, key);
            const int result = list.Find(key);
            Check(result == (entry != model.end() ? 1 : -1), "Find answers whether the key is there");
            Check(list.Current() == (entry != model.end() ? entry->second : before),
                  "Find moves the cursor only on a hit");
            if (result == 1) {
                const KeptHandle kept{list.CurrentHandle(), entry->second};
                // The first eight hits fill the vector and later ones overwrite it. Once handles
                // exist, an odd choice goes to the handle search above, so choice is even when the
                // vector is full: slots 0, 2, 4 and 6 are renewed and the others keep older
                // handles.
                if (handles.size() < kMostHandles)
                    handles.push_back(kept);
                else
                    handles[choice % kMostHandles] = kept;
            }
            break;
        }
        case 3: {
            // Without a current figure no operand bytes are read, so the next byte is taken as a
            // new operation.
            wyrmeld::DisplayObject* current = list.Current();
            if (current == nullptr)
                break;
            Check(std::any_of(model.begin(), model.end(), [&](const auto& entry) { return entry.second == current; }),
                  "the cursor stands on a figure of the list");
            // Read in separate statements because the order in which function arguments are
            // evaluated is unspecified; the same input could otherwise swap x and y between
            // compilers.
            const double x = input.Double();
            const double y = input.Double();
            current->SetPosition(x, y);
            break;
        }
        case 4: {
            wyrmeld::DisplayObject* current = list.Current();
            if (current == nullptr)
                break;
            const double width = input.Double();
            const double height = input.Double();
            current->SetSize(width, height);
            break;
        }
        case 5: {
            wyrmeld::DisplayObject* current = list.Current();
            if (current == nullptr)
                break;
            const int attribute = input.Byte() % 4;
            // The byte is taken as signed, so attributes 0 to 3 get values from -128 to 127.
            const int value = static_cast<std::int8_t>(input.Byte());
            current->SetAttribute(attribute, value);
            break;
        }
        case 6: {
            const int times = 1 + input.Byte() % 32;
            for (int time = 0; time < times; ++time)
                list.DrawAll(context);
            break;
        }
        case 7: {
            // A picture nobody sees: the same steps of the animations.
            const int times = 1 + input.Byte() % 32;
            for (int time = 0; time < times; ++time)
                list.AdvanceAll();
            break;
        }
        case 8: {
            // The survivors are picked before the purge, because IsFinished is asked of the
            // figures themselves and a purged one may no longer exist. They keep their order,
            // which the list has to match.
            Model kept;
            for (const auto& entry : model) {
                if (entry.second->IsFinished() == 0)
                    kept.push_back(entry);
            }
            list.PurgeFinished();
            model = std::move(kept);
            break;
        }
        default:
            // One byte value in eight empties the list, which leaves it time to fill. ClearArena
            // must leave the figures alone: the model stays as it is and is compared below.
            if (input.Byte() % 8 == 0) {
                list.RemoveAll();
                model.clear();
            } else {
                list.ClearArena(context);
            }
            break;
        }
        // A figure that left the list is never found by its handles again,
        // even when a later figure takes its memory.
        for (KeptHandle& kept : handles) {
            // This has to run after each operation, before another figure is made: a later one
            // could get the same address, and a handle to the lost figure would then seem to be
            // alive.
            if (std::none_of(model.begin(), model.end(),
                             [&](const auto& entry) { return entry.second == kept.object; }))
                kept.object = nullptr;
        }
        CheckAgainstModel(list, model);
    }
    return 0;
}
