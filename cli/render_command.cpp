/*
 * Runs a battle and turns its ticks into pictures, as one GIF or as a folder of PNG files. The
 * options are checked first, then the inputs are prepared and the output place is checked, and
 * only then does the battle run. The battle driver reports to a painter, which hands pictures to a
 * sink; the sink adds them to an animation or writes a PNG at once. Failures inside the sink are
 * kept in local variables it shares with RunRender and are reported after the battle has returned.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/arguments.h"
#include "cli/battle_run.h"
#include "cli/commands.h"
#include "files/output_file.h"
#include "files/safe_write.h"
#include "render/battle_frames.h"
#include "render/image_files.h"
#include "world/battle_driver.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kRenderUsage =
    "usage: wyrmeld render [--from T] [--to T] [--scale N] [--config FILE] [--max-ticks N]\n"
    "                      (-o FILE.gif | --png DIR) SLOT1 [SLOT2 [SLOT3 [SLOT4]]] | BATTLE.wyb\n"
    "\n"
    "Runs a battle as 'wyrmeld battle' does and draws its arena as the runtime\n"
    "window does, one picture per tick at the window's pace: a start-up tick shows\n"
    "the empty arena for half a second, then the robots for half a second; a\n"
    "battle tick shows for a tenth of a second.\n"
    "\n"
    "options:\n"
    "  -o FILE           write an animated GIF that plays in a loop\n"
    "  --png DIR         write the pictures as PNG files into DIR (made when\n"
    "                    missing): frame-000001.png, frame-000002.png, ...\n"
    "  --from T          the first tick drawn (default 1)\n"
    "  --to T            the last tick drawn (default: the battle's last); the\n"
    "                    battle stops there\n"
    "  --scale N         pixels per arena unit, 1 to 8: the picture is 500 * N\n"
    "                    pixels square (default 1)\n"
    "  --config FILE     parts configuration, as for 'wyrmeld battle'\n"
    "  --max-ticks N     stop after N ticks even when the battle is not decided\n"
    "  -h, --help        show this help\n"
    "\n"
    "exit status: 0 the pictures were written; 1 they could not be written; 2 bad\n"
    "usage or an unusable input\n";

// The help text and the error message for --scale spell this limit out, so all three must change
// together.
constexpr int kMostScale = 8;

struct Options {
    std::optional<std::string> configuration;
    std::int64_t maxTicks = kDefaultMaxTicks;
    // Tells an explicit --max-ticks apart from the default, even when both are the same number.
    bool maxTicksGiven = false;
    std::int64_t from = 1;
    std::optional<std::int64_t> to;
    int scale = 1;
    std::optional<std::string> gif;
    std::optional<std::string> pngFolder;
    std::vector<std::string> slots;
};

// Returns no value when the command should go on, and otherwise the exit status to end with: kDone
// after --help, or what UsageError returns. Checks that involve more than one option come after
// the loop, so the order of the words does not matter.
std::optional<int> ParseOptions(std::span<const std::string_view> args, Options& options)
{
    Arguments arguments("render", args);
    // Gives no value alike for a missing, unreadable or too small number, so each caller words one
    // message for all three.
    auto count = [&](const char* option, std::int64_t least) -> std::optional<std::int64_t> {
        const std::optional<std::string> text = arguments.Value();
        if (!text)
            return std::nullopt;
        const std::optional<std::int64_t> value = ParseCount(*text);
        if (!value || *value < least)
            return std::nullopt;
        (void)option;
        return value;
    };
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arguments.IsOperand()) {
            if (options.slots.size() == 4)
                return arguments.UsageError("more than four SLOTs given");
            options.slots.emplace_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kRenderUsage, stdout);
            return kDone;
        }
        if (arg == "-o" || arg == "--png" || arg == "--config") {
            const std::optional<std::string> value = arguments.Value();
            if (!value)
                return arguments.UsageError(std::string(arg) +
                                            (arg == "--png" ? " needs a folder" : " needs a file name"));
            (arg == "-o" ? options.gif : arg == "--png" ? options.pngFolder : options.configuration) = value;
            continue;
        }
        if (arg == "--from" || arg == "--to" || arg == "--max-ticks") {
            const std::optional<std::int64_t> value = count(arg.data(), arg == "--max-ticks" ? 0 : 1);
            if (!value)
                return arguments.UsageError(std::string(arg) + " needs a whole number of " +
                                            (arg == "--max-ticks" ? "0" : "1") + " or more");
            if (arg == "--from")
                options.from = *value;
            else if (arg == "--to")
                options.to = *value;
            else {
                options.maxTicks = *value;
                options.maxTicksGiven = true;
            }
            continue;
        }
        if (arg == "--scale") {
            const std::optional<std::int64_t> value = count("--scale", 1);
            if (!value || *value > kMostScale)
                return arguments.UsageError("--scale needs a whole number from 1 to 8");
            options.scale = static_cast<int>(*value);
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (options.slots.empty())
        return arguments.UsageError("no SLOT given");
    // Equal means that both or neither were given; exactly one output is wanted.
    if (options.gif.has_value() == options.pngFolder.has_value())
        return arguments.UsageError("give one of -o FILE.gif and --png DIR");
    // Equal bounds pass and select a single tick.
    if (options.to && *options.to < options.from)
        return arguments.UsageError("--to is before --from");
    const bool battleFile =
        options.slots.size() == 1 && EndsWithIgnoringCase(options.slots.front(), kBattleFileExtension);
    if (battleFile && options.configuration)
        return arguments.UsageError("--config cannot be given with a battle file, which holds its configuration");
    return std::nullopt;
}

int CannotWrite(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "wyrmeld render: cannot write '%s': %s\n", path.c_str(), reason.c_str());
    return kFailed;
}

// Pads to six digits so that names sort in picture order: 12 gives frame-000012.png. Numbers past
// 999999 just grow longer.
std::string FrameName(std::int64_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(number));
    return name;
}

}  // namespace

int RunRender(std::span<const std::string_view> args)
{
    Options options;
    if (const std::optional<int> status = ParseOptions(args, options))
        return *status;

    PreparedBattle battle;
    const BattleSource source{options.configuration, options.slots, options.maxTicks, options.maxTicksGiven, false};
    // Passed to PrepareBattle, so that the GIF's path can be held against the input files before
    // the battle runs. PNG output has nothing to check here; its folder is dealt with below.
    auto checkOutputs = [&](const std::vector<std::string>& inputs) -> std::optional<int> {
        if (!options.gif)
            return std::nullopt;
        if (const std::optional<std::string> refused = RefusedOutput(*options.gif, inputs)) {
            std::fprintf(stderr, "wyrmeld render: cannot write '%s': %s\n", options.gif->c_str(), refused->c_str());
            return kBadUsage;
        }
        return std::nullopt;
    };
    if (const std::optional<int> status = PrepareBattle("render", source, checkOutputs, battle))
        return *status;
    if (options.pngFolder) {
        std::error_code error;
        std::filesystem::create_directories(*options.pngFolder, error);
        // The folder itself is tested rather than the error code, so one that exists already is
        // accepted. Doing this before the battle means that an unusable path costs no run.
        if (!std::filesystem::is_directory(*options.pngFolder)) {
            std::fprintf(stderr, "wyrmeld render: cannot make folder '%s': %s\n", options.pngFolder->c_str(),
                         error ? error.message().c_str() : "it is not a folder");
            return kBadUsage;
        }
    }

    const int size = static_cast<int>(World::kArenaSize) * options.scale;
    GifAnimation animation(size, size);
    std::string failure;
    std::string failedPath;
    std::int64_t written = 0;
    // Returns false to report a failure. failedPath is set on just those paths, and is read below
    // only when the painter says it failed.
    auto sink = [&](const RasterImage& frame, int delay, std::int64_t) {
        if (options.gif) {
            if (animation.AddFrame(frame, delay))
                return true;
            failedPath = *options.gif;
            return false;
        }
        // Counts pictures, not ticks: with --from 100 the first file is still frame-000001.png.
        const std::string path = (std::filesystem::path(*options.pngFolder) / FrameName(++written)).string();
        std::optional<std::vector<std::uint8_t>> png = EncodePng(frame, failure);
        if (png && WriteFileSafely(path, *png, failure))
            return true;
        failedPath = path;
        return false;
    };
    FrameOptions frames;
    frames.from = options.from;
    frames.to = options.to.value_or(frames.to);
    frames.scale = options.scale;
    FramePainter painter(frames, sink);
    TakeLoadReports();
    BattleDriver driver(painter);
    // Ticks after --to would not be drawn, so the battle need not run them: --to 50 with a limit
    // of 1000 stops at 50.
    const std::int64_t lastTick = options.to ? std::min(*options.to, battle.maxTicks) : battle.maxTicks;
    const BattleOutcome outcome =
        FightBattle(driver, ConfigurationSource{battle.configurationName, &battle.configurationText, nullptr},
                    battle.programs, battle.slotNames, lastTick);
    // unloaded counts slots from 1, with 0 for none, hence the - 1 for the index.
    if (outcome.unloaded != 0) {
        const std::string& slot = battle.slotNames[static_cast<std::size_t>(outcome.unloaded - 1)];
        return InputError("render", "cannot load robot program '" + slot + "': " +
                                        (outcome.loadReport.empty() ? std::string("the robot could not be made")
                                                                    : outcome.loadReport));
    }
    if (painter.Failed()) {
        std::string reason = failure;
        // The sink stores no reason when AddFrame fails, so Finish is called here just to learn
        // it; its bytes are dropped.
        if (options.gif)
            animation.Finish(reason);
        return CannotWrite(failedPath, reason);
    }
    // Asked only after Failed, so that a write error is not reported as an empty range of ticks.
    if (painter.FramesMade() == 0) {
        std::fprintf(stderr, "wyrmeld render: no tick to draw: the battle ended at tick %lld, before --from %lld\n",
                     static_cast<long long>(outcome.ticks), static_cast<long long>(options.from));
        return kBadUsage;
    }
    if (!options.gif)
        return kDone;
    // The GIF reaches the disk only here, so the returns above leave an existing file at that path
    // alone. PNG files are written while the battle runs, and those finished before a failure
    // stay.
    std::optional<std::vector<std::uint8_t>> bytes = animation.Finish(failure);
    if (!bytes || !WriteFileSafely(*options.gif, *bytes, failure))
        return CannotWrite(*options.gif, failure);
    return kDone;
}

}  // namespace wyrmeld::cli
