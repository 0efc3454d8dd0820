/*
 * Keeps a fixed table of help texts for the words of the robot language, finds the entry of one
 * word and turns an entry into Markdown. A caller gets an entry by word and kind, or walks the
 * whole table, and hands it to the formatter, which picks the layout by the entry's kind. The
 * table is constant and nothing here changes state, so calls need no order and entries stay valid
 * for the whole run. Words described together, such as IF, ELSE and ENDIF, have an entry each with
 * the same texts, so a change to one belongs in the others too.
 */
#include "lsp/word_documentation.h"

#include <array>

namespace wyrmeld::lsp {
namespace {

// From docs/language.md: section 7 (form and summary of a statement) and 8
// (what the arena does), section 8 for the functions, section 9 for the
// variables.
constexpr WordDocumentation kDocumentation[] = {
    {"GOTO", WordKind::Statement, "`GOTO NAME`", "jumps to the label", ""},
    {"IF", WordKind::Statement, "`IF cond [THEN]`, `ELSE`, `ENDIF`", "a block (section 3)", ""},
    {"SHELLSCAN", WordKind::Statement, "`SHELLSCAN`, `ENDSHELLSCAN`", "loop over the shell list (section 4)", ""},
    {"ENDSHELLSCAN", WordKind::Statement, "`SHELLSCAN`, `ENDSHELLSCAN`", "loop over the shell list (section 4)", ""},
    {"SCAN", WordKind::Statement, "`SCAN`, `ENDSCAN`", "loop over the robot list (section 4)", ""},
    {"ENDSCAN", WordKind::Statement, "`SCAN`, `ENDSCAN`", "loop over the robot list (section 4)", ""},
    {"LET", WordKind::Statement, "`LET NAME = expr`", "assignment (section 5)", ""},
    {"ELSE", WordKind::Statement, "`IF cond [THEN]`, `ELSE`, `ENDIF`", "a block (section 3)", ""},
    {"ENDIF", WordKind::Statement, "`IF cond [THEN]`, `ELSE`, `ENDIF`", "a block (section 3)", ""},
    {"PRINT", WordKind::Statement, "`PRINT expr`", "trace line (section 5)", ""},
    {"FIRE", WordKind::Statement, "`FIRE heading`", "fires a shell (below)",
     "If the cannon is ready (its buffer holds **more** than one shot's cost) and one shot costs more than 0: takes "
     "one shot's cost from the buffer and launches a shell of that power from the own position, flying along the "
     "truncated heading (not reduced to 0–359; 400 flies like 40). Otherwise nothing."},
    {"PASS", WordKind::Statement, "`PASS`", "does nothing (one step)", "Nothing."},
    {"FINDSHELLS", WordKind::Statement, "`FINDSHELLS range`", "rebuilds the shell list",
     "Rebuilds the shell list with every shell in flight, fired by *other* robots, whose centre is within range of the "
     "own robot (range exactly 0: any distance; negative: none). `SHELLCOUNT` = how many."},
    {"FINDROBOTS", WordKind::Statement, "`FINDROBOTS range`", "rebuilds the robot list",
     "Rebuilds the robot list with every *other* robot within range (0: any distance; negative: none). `ROBOTCOUNT` = "
     "how many."},
    {"WAIT", WordKind::Statement, "`WAIT x`",
     "does nothing (the argument is computed and dropped); it does **not** wait", "Nothing."},
    {"SHIELD", WordKind::Statement, "`SHIELD power`", "sets the shield's power and switches it on; 0 switches it off",
     "p < 1: switches the shield off (its power setting stays). Otherwise sets the shield's power to p (at most its "
     "maximum) and switches it on."},
    {"CANNON", WordKind::Statement, "`CANNON power`", "sets the cannon's power: how strong each shell is",
     "Sets the cannon's power (at most its maximum). A cannon starts at power 0 and fires nothing until it is set."},
    {"DRIVE", WordKind::Statement, "`DRIVE power`", "sets the drive's power: how fast the robot moves",
     "Sets the drive's power (at most its maximum). A drive starts at power 0: the robot stands still until it is "
     "set."},
    {"TURN", WordKind::Statement, "`TURN heading`", "turns the robot",
     "Turns the robot, 10 degrees per tick, the shorter way round, to the heading reduced to 0–359 (−90 turns to 270, "
     "725.9 to 5). A new TURN replaces a turn in progress."},
    {"BATTERY:", WordKind::Function, "`BATTERY:()`, `ENERGY:()`", "none", "The own battery's remaining energy."},
    {"ENERGY:", WordKind::Function, "`BATTERY:()`, `ENERGY:()`", "none", "The own battery's remaining energy."},
    {"SHIELDPOWER:", WordKind::Function, "`SHIELDPOWER:()`", "none", "The shield's power setting."},
    {"SHIELDDAMAGE:", WordKind::Function, "`SHIELDDAMAGE:()`, `DRIVEDAMAGE:()`, `CANNONDAMAGE:()`", "none",
     "A part's damage percent. Hits damage the robot's body, never its parts, so these answer 0 in every battle."},
    {"SHIELDENERGY:", WordKind::Function, "`SHIELDENERGY:()`", "none", "The energy in the shield's buffer."},
    {"DRIVEPOWER:", WordKind::Function, "`DRIVEPOWER:()`", "none", "The drive's power setting."},
    {"DRIVEDAMAGE:", WordKind::Function, "`SHIELDDAMAGE:()`, `DRIVEDAMAGE:()`, `CANNONDAMAGE:()`", "none",
     "A part's damage percent. Hits damage the robot's body, never its parts, so these answer 0 in every battle."},
    {"DRIVEENERGY:", WordKind::Function, "`DRIVEENERGY:()`", "none", "The energy in the drive's buffer."},
    {"CANNONPOWER:", WordKind::Function, "`CANNONPOWER:()`", "none", "The cannon's power setting."},
    {"CANNONDAMAGE:", WordKind::Function, "`SHIELDDAMAGE:()`, `DRIVEDAMAGE:()`, `CANNONDAMAGE:()`", "none",
     "A part's damage percent. Hits damage the robot's body, never its parts, so these answer 0 in every battle."},
    {"CANNONENERGY:", WordKind::Function, "`CANNONENERGY:()`", "none", "The energy in the cannon's buffer."},
    {"SHOTS:", WordKind::Function, "`SHOTS:()`", "none",
     "Cannon buffer ÷ one shot's cost, truncated (0 when a shot costs nothing). Firing needs strictly more than one "
     "shot's cost: with 1 the cannon is ready unless its buffer holds exactly one shot."},
    {"ME:", WordKind::Function, "`ME:()`", "none", "The own robot number (1 to 4)."},
    {"X:", WordKind::Function, "`X:(n)`, `Y:(n)`", "robot number",
     "Position of robot n; 0 when there is no robot n. `X:(ME:())` is the own position."},
    {"Y:", WordKind::Function, "`X:(n)`, `Y:(n)`", "robot number",
     "Position of robot n; 0 when there is no robot n. `X:(ME:())` is the own position."},
    {"SPEED:", WordKind::Function, "`SPEED:(n)`", "robot number",
     "Speed of robot n, whole units per tick; 0 when there is none."},
    {"HEADING:", WordKind::Function, "`HEADING:(n)`", "robot number",
     "Heading of robot n in degrees; 0 when there is none."},
    {"DISTANCE:", WordKind::Function, "`DISTANCE:(n)`", "robot number",
     "Distance from the own robot to robot n; 0 when there is none."},
    {"BEARING:", WordKind::Function, "`BEARING:(n)`", "robot number",
     "Bearing from the own robot to robot n (section 11); 0 when there is none."},
    {"DAMAGE:", WordKind::Function, "`DAMAGE:(n)`", "robot number",
     "Damage percent of robot n; **100** when there is no robot n (a destroyed robot reads as wrecked)."},
    {"FOUND", WordKind::Variable, "`FOUND`", "each round of SCAN / SHELLSCAN",
     "SCAN: 1 found, −1 gone. SHELLSCAN: 0 found, 1 gone."},
    {"TARGETX", WordKind::Variable, "`TARGETX`, `TARGETY`", "SCAN", "the robot's position"},
    {"TARGETY", WordKind::Variable, "`TARGETX`, `TARGETY`", "SCAN", "the robot's position"},
    {"TARGETHEADING", WordKind::Variable, "`TARGETHEADING`", "SCAN", "its heading, degrees"},
    {"TARGETSPEED", WordKind::Variable, "`TARGETSPEED`", "SCAN", "its speed, whole units per tick"},
    {"TARGETDISTANCE", WordKind::Variable, "`TARGETDISTANCE`", "SCAN", "distance from the own robot"},
    {"TARGETBEARING", WordKind::Variable, "`TARGETBEARING`", "SCAN", "bearing from the own robot to it"},
    {"ROBOTCOUNT", WordKind::Variable, "`ROBOTCOUNT`", "FINDROBOTS", "robots listed"},
    {"TARGETNUMBER", WordKind::Variable, "`TARGETNUMBER`", "SCAN", "its robot number"},
    {"TARGETDAMAGE", WordKind::Variable, "`TARGETDAMAGE`", "SCAN", "its damage percent"},
    {"SHELLX", WordKind::Variable, "`SHELLX`, `SHELLY`", "SHELLSCAN", "the shell's position"},
    {"SHELLY", WordKind::Variable, "`SHELLX`, `SHELLY`", "SHELLSCAN", "the shell's position"},
    {"SHELLHEADING", WordKind::Variable, "`SHELLHEADING`", "SHELLSCAN", "its heading as fired"},
    {"SHELLSPEED", WordKind::Variable, "`SHELLSPEED`", "SHELLSCAN", "its speed per move (10, up to rounding)"},
    {"SHELLDISTANCE", WordKind::Variable, "`SHELLDISTANCE`", "SHELLSCAN", "distance from the own robot"},
    {"SHELLBEARING", WordKind::Variable, "`SHELLBEARING`", "SHELLSCAN", "bearing from the own robot to it"},
    {"SHELLPOWER", WordKind::Variable, "`SHELLPOWER`", "SHELLSCAN", "its power"},
    {"SHELLCOUNT", WordKind::Variable, "`SHELLCOUNT`", "FINDSHELLS", "shells listed"},
    {"AREAWIDTH", WordKind::Variable, "`AREAWIDTH`, `AREAHEIGHT`", "the arena, before the program starts",
     "484 and 484: the width and height of the area the robot's centre can travel (section 11)"},
    {"AREAHEIGHT", WordKind::Variable, "`AREAWIDTH`, `AREAHEIGHT`", "the arena, before the program starts",
     "484 and 484: the width and height of the area the robot's centre can travel (section 11)"},
};

}  // namespace

// The span refers to the table itself and copies nothing. Its length comes from the array, so a
// new entry shows up here without a count to keep in step, and callers see the entries in table
// order.
std::span<const WordDocumentation> Documentation() { return kDocumentation; }

// Searches the table from the front and returns a pointer into it, which the caller must not free.
// The word has to match the table's spelling exactly, upper case and colon included: "X:" as a
// Function is found, while "X" or "x:" gives nullptr.
const WordDocumentation* FindDocumentation(std::string_view word, WordKind kind)
{
    // The loop variable has to be a reference: the address returned below must be that of the
    // table's entry, and a copy would be gone once the function returns.
    for (const WordDocumentation& entry : kDocumentation) {
        // Both parts must match, so a known word asked for under the wrong kind is passed over:
        // "SCAN" is found as a Statement but not as a Variable. The kind goes first because
        // comparing two enum values is cheaper than comparing texts.
        if (entry.kind == kind && entry.word == word)
            return &entry;
    }
    // Reached for an unknown word, an empty one or a wrong kind. Callers must test for this before
    // they use DocumentationMarkdown, which takes a reference and has no way to say that there is
    // no entry.
    return nullptr;
}

// Builds the text in up to three paragraphs: a heading line, the summary and the details. For
// "ME:" that is "**ME:** (function) `ME:()`", then "Argument: none", then "The own robot number (1
// to 4)." The result is a string of its own and does not refer to the table.
std::string DocumentationMarkdown(const WordDocumentation& entry)
{
    // The word is made a string first because + cannot join a literal and a string_view. The space
    // at the end separates the bold word from the kind, which each case below puts in brackets.
    std::string text = "**" + std::string(entry.word) + "** ";
    // The summary means something different for each kind, so each case words it in its own way.
    // There is no default: a kind added to WordKind without a case here would get the bold word
    // and its details but no summary.
    switch (entry.kind) {
    case WordKind::Statement:
        // A statement's summary already reads as a description and needs no lead-in. The empty
        // line before it makes it a Markdown paragraph of its own; a single line break would run
        // it into the heading line.
        text += "(statement) " + std::string(entry.form) + "\n\n" + std::string(entry.summary);
        break;
    case WordKind::Function:
        // A function's summary is only the name of its argument, such as "robot number" or "none",
        // so it would make no sense without the label.
        text += "(function) " + std::string(entry.form) + "\n\nArgument: " + std::string(entry.summary);
        break;
    case WordKind::Variable:
        // The form is left out here: for a variable it is only the name, at times with its
        // partner's, as in "`TARGETX`, `TARGETY`". The summary must read on from "Set by", as
        // "FINDROBOTS" or "each round of SCAN / SHELLSCAN" do.
        text += "(predefined variable)\n\nSet by " + std::string(entry.summary);
        break;
    }
    // Some statements, GOTO and LET among them, have no details. The paragraph break is added
    // together with the details, so that such an entry does not end in empty lines.
    if (!entry.details.empty())
        text += "\n\n" + std::string(entry.details);
    return text;
}

}  // namespace wyrmeld::lsp
