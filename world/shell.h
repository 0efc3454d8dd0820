#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/cursor_list.h"
#include "base/recycled.h"
#include "robot/energy.h"
#include "world/display_list.h"
#include "world/key_index.h"

namespace wyrmeld {

class Tank;

// A cannon shell: flies 10 arena units per move along its heading until it
// leaves its bounds or hits a robot other than its owner. Shells are fired
// and freed all through a battle: recycled.
class Shell : public Recycled<Shell> {
public:
    static constexpr double kStepLength = 10.0;
    static constexpr double kSize = 10.0;
    // The box the shell left keeps the size of a fresh box, not the shell's.
    static constexpr double kPreviousSize = 1.0;
    // Shells convert degrees with their own factor, not the drive's.
    static constexpr double kDegreesToRadians = 0.01745328888888889;
    static constexpr double kBoundLow = -10.0;
    static constexpr double kBoundHigh = 510.0;

    // The step of a shell along a heading. The same heading always gives the
    // same figures.
    struct Step {
        double x = 0.0;
        double y = 0.0;
    };
    static Step StepOf(std::int32_t heading);

    // Takes the whole shot, leaving the shot store exhausted. The heading is
    // kept as fired, not reduced to 0..359.
    Shell(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner);
    // The same with the heading's step worked out already: StepOf(heading).
    Shell(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner, Step step);

    // Clamps every later position of the centre into the square.
    void SetBounds(double low, double high);
    // One step of flight; the previous box follows to the old position.
    void Move();
    // True while the centre is strictly inside the bounds.
    bool IsInArena() const;
    // The box the last move swept: from the previous box's low corner away
    // from the current box's high corner (see BoundingBox::SetSpan).
    BoundingBox SweptBox() const;
    // The swept box's corners, kept up to date by every change of the shell:
    // each robot tests every shell against its body once per move.
    const BoundingBox::Corners& SweptCorners() const { return sweptCorners_; }

    double X() const { return box_.Centre().X(); }
    double Y() const { return box_.Centre().Y(); }
    std::int32_t Heading() const { return thrust_.direction; }
    std::int32_t Power() const { return thrust_.amount; }
    std::int32_t Owner() const { return owner_; }
    // The step components and their length (10 up to rounding).
    double StepX() const { return stepX_; }
    double StepY() const { return stepY_; }
    double Speed() const;
    const BoundingBox& Box() const { return box_; }
    const BoundingBox& PreviousBox() const { return previousBox_; }
    // The key of the shell's figure in the effect list: SH and the name the
    // shell flies under, given by ShellList::Fire (empty before).
    const ShortKey& FigureKey() const { return figureKey_; }
    void SetName(std::string_view name) { figureKey_ = ShortKey("SH", name); }
    // Where the figure stood when the shell last found it under its key.
    const DisplayList::Handle& FigureHandle() const { return figureHandle_; }
    void SetFigureHandle(const DisplayList::Handle& handle) { figureHandle_ = handle; }

private:
    BoundingBox::Corners SweptCornerValues() const;

    Thrust thrust_;
    BoundingBox box_;
    BoundingBox previousBox_;
    BoundingBox::Corners sweptCorners_;
    std::int32_t owner_ = 0;
    double stepX_ = 0.0;
    double stepY_ = 0.0;
    ShortKey figureKey_;
    DisplayList::Handle figureHandle_;
};

// The shells of the battle: those in flight, those that hit the robot tested
// last, and the counter that names shells. The cursor of inFlight matters:
// Fire inserts after it, and the requests that look shells up move it.
// Shells enter inFlight only through Fire, so every shell's figure key
// follows its entry name.
class ShellList {
public:
    // Entry name: the shell's id in decimal. The list owns the shells.
    CursorList<std::unique_ptr<Shell>> inFlight;
    // The shells that hit in the last CollectHits, under the same names.
    CursorList<std::unique_ptr<Shell>> hits;

    // Creates a shell under the next id, inserted after the cursor (which
    // moves onto it): 1, or -1 when no shell could be created.
    int Fire(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner);
    // Frees the shells of the last check, then moves every shell of
    // inFlight whose swept box overlaps the body (owner excepted) to hits,
    // in inFlight order. True when one did.
    bool CollectHits(std::int32_t robotNumber, const BoundingBox& body);
    // The same for the robot's body, whose corners are worked out only when
    // a shell is in flight.
    bool CollectHits(Tank& robot);
    // Frees the shell at the cursor of inFlight: 1, or -1 when there is none.
    int DeleteCurrent();
    // The shell at the cursor of inFlight, or nullptr.
    Shell* Current();
    // Frees every shell in flight; ids go on where they stopped.
    void RemoveAllInFlight();
    // Makes both lists and the id counter exact copies of other's.
    void CopyFrom(const ShellList& other);

    std::int64_t NextShellId() const { return nextShellId_; }

private:
    bool MoveHits(std::int32_t robotNumber, const BoundingBox::Corners& bodyCorners);

    std::int64_t nextShellId_ = 0;
    // The steps of the headings fired lately, by the heading's low bits: a
    // robot fires along the same heading again and again, and a step's sine
    // and cosine are dear. An entry holds exactly what StepOf gives for its
    // heading, so none ever has to be dropped, and copies need none.
    struct RememberedStep {
        std::int32_t heading = 0;
        bool known = false;
        Shell::Step step;
    };
    std::array<RememberedStep, 64> steps_{};
};

}  // namespace wyrmeld
