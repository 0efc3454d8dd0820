// The tournament's page: one file that needs nothing else (no scripts, no
// fonts, no images from elsewhere), readable offline and on a phone.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/tournament.h"

namespace wyrmeld::cli {
namespace {

// Replaces the five characters that HTML gives a meaning, so one result fits both element text and
// quoted attribute values. Each input character is looked at once, so the ampersand of an entity
// just written is not escaped again: a<b gives a&lt;b. All other bytes pass through unchanged,
// which keeps UTF-8 names whole.
std::string Escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The format must take exactly one double. A result longer than 31 characters is cut to fit the
// buffer. With the default format 12.34 gives 12.3.
std::string Number(double value, const char* format = "%.1f")
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// From red (no wins) through yellow to green (all wins).
std::string WinColour(double share)
{
    // The two halves meet at 0.5: below it red stays at 220 while green climbs from 60, above it
    // green stays at 200 while red falls to 50. So 0 gives #dc3c46, 0.5 gives #dcc846 and 1 gives
    // #32c846. The share must lie within 0 and 1, or a channel can leave the two hex digits it
    // has.
    const int red = share < 0.5 ? 220 : static_cast<int>(220 - (share - 0.5) * 2 * 170);
    const int green = share < 0.5 ? static_cast<int>(60 + share * 2 * 140) : 200;
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, 70);
    return text;
}

// One ordered pair of robots: how often the row's robot won, of the duels the two fought. The
// mirrored cell holds the same number of battles but the other robot's wins, and a duel without a
// winner adds to neither's wins.
struct DuelCell {
    std::int64_t wins = 0;
    std::int64_t battles = 0;
};

// A wide table scrolls inside its own .scroll box instead of widening the page, and the svg rule
// shrinks the drawings in proportion on a narrow screen.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:0 auto;padding:0.5em;max-width:60em;color:#222;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.5em}"
    ".scroll{overflow-x:auto}"
    "table{border-collapse:collapse;font-size:0.9em}"
    "th,td{padding:0.25em 0.5em;border-bottom:1px solid #ddd;text-align:right;white-space:nowrap}"
    "th.name,td.name{text-align:left}"
    "svg{max-width:100%;height:auto;display:block}"
    "@media (max-width:30em){table{font-size:0.8em}th,td{padding:0.2em 0.3em}}";

}  // namespace

// Builds the page as one string, from top to bottom: summary, standings table, duel matrix, win
// bars. The standings must arrive already ranked, since a position in them serves as the rank
// throughout, and each standing's entry must be a valid index into report.entries.
std::string TournamentPage(const TournamentReport& report)
{
    // Finished battles are counted from the results but the total comes from the jobs, so a run
    // stopped early reads like "3 of 10 battles".
    std::size_t done = 0;
    for (const TournamentResult& result : report.results)
        done += result.done ? 1 : 0;

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Tournament standings</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>Tournament standings</h1>\n";
    out += "<p id=\"summary\">" + std::to_string(done) + " of " + std::to_string(report.jobs.size()) + " battles" +
           (report.partial ? ", partial: stopped before the end" : "") + "</p>\n";

    // The standings.
    out += "<div class=\"scroll\">\n<table id=\"standings\">\n<thead><tr><th>rank</th><th class=\"name\">robot</th>"
           "<th>battles</th><th>wins</th><th>survived</th><th>lost</th><th>mean ticks</th><th>dealt</th>"
           "<th>taken</th><th>shots</th><th>hits</th><th>points</th></tr></thead>\n<tbody>\n";
    for (std::size_t rank = 0; rank < report.standings.size(); ++rank) {
        const Standing& s = report.standings[rank];
        const TournamentEntry& entry = report.entries[s.entry];
        out += "<tr data-name=\"" + Escaped(entry.name) + "\"><td>" + std::to_string(rank + 1) +
               "</td><td class=\"name\" title=\"" + Escaped(entry.file) + "\">" + Escaped(entry.name) + "</td><td>" +
               std::to_string(s.battles) + "</td><td>" + std::to_string(s.wins) + "</td><td>" +
               std::to_string(s.survivals) + "</td><td>" + std::to_string(s.losses) + "</td><td>" +
               Number(s.MeanSurvivalTicks()) + "</td><td>" + std::to_string(s.damageDealt) + "</td><td>" +
               std::to_string(s.damageTaken) + "</td><td>" + std::to_string(s.shots) + "</td><td>" +
               std::to_string(s.hits) + "</td><td>" + std::to_string(s.points) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n";

    // The duel matrix: the row's wins over the column, in either seat.
    const std::size_t count = report.standings.size();
    // Jobs name robots by entry index while the matrix is laid out by rank, so this inverts the
    // standings: entries ranked 2, 0, 1 give rankOf = {1, 2, 0}.
    std::vector<std::size_t> rankOf(report.entries.size(), 0);
    for (std::size_t rank = 0; rank < count; ++rank)
        rankOf[report.standings[rank].entry] = rank;
    // A square matrix stored row by row: with three robots, row 1 and column 2 is cell 1 * 3 + 2 =
    // 5.
    std::vector<DuelCell> cells(count * count);
    bool anyDuel = false;
    // A job and its result share an index, and the loop ends with the shorter list.
    for (std::size_t index = 0; index < report.jobs.size() && index < report.results.size(); ++index) {
        const TournamentJob& job = report.jobs[index];
        // A duel has the first two seats taken and the last two empty, a negative seat being an
        // empty one. This must come before the casts below, which would turn a negative seat into
        // a huge index.
        if (!report.results[index].done || job.seats[0] < 0 || job.seats[1] < 0 || job.seats[2] >= 0 ||
            job.seats[3] >= 0)
            continue;
        anyDuel = true;
        const std::size_t first = rankOf[static_cast<std::size_t>(job.seats[0])];
        const std::size_t second = rankOf[static_cast<std::size_t>(job.seats[1])];
        const int winner = report.results[index].outcome.winner;
        ++cells[first * count + second].battles;
        ++cells[second * count + first].battles;
        // The winner is a seat number counted from 1, so 1 credits seats[0] and 2 credits
        // seats[1]. Any other value leaves the duel counted as a battle without a win for either.
        if (winner == 1)
            ++cells[first * count + second].wins;
        if (winner == 2)
            ++cells[second * count + first].wins;
    }
    // Without a finished duel the whole section is left out, heading included.
    if (anyDuel) {
        constexpr int kCell = 40;
        constexpr int kLabel = 110;
        // Three robots give 110 + 3 * 40 = 230 units, for width and height alike, as the same
        // labels run down the side and along the top.
        const int size = kLabel + static_cast<int>(count) * kCell;
        out += "<h2>Duels</h2>\n<p>Each square: the wins of the row's robot over the column's, of their duels "
               "in both seats; green wins, red loses.</p>\n";
        out += "<svg id=\"duel-matrix\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(size) +
               " " + std::to_string(size) + "\" width=\"" + std::to_string(size) +
               "\" role=\"img\" "
               "font-family=\"sans-serif\" font-size=\"12\">\n";
        for (std::size_t rank = 0; rank < count; ++rank) {
            const std::string name = Escaped(report.entries[report.standings[rank].entry].name);
            const int centre = kLabel + static_cast<int>(rank) * kCell + kCell / 2;
            out += "<text x=\"" + std::to_string(kLabel - 6) + "\" y=\"" + std::to_string(centre + 4) +
                   "\" text-anchor=\"end\">" + name + "</text>\n";
            // The translation comes first, so the text turns about its own start above the column
            // and rises to the right.
            out += "<text transform=\"translate(" + std::to_string(centre + 4) + " " + std::to_string(kLabel - 6) +
                   ") rotate(-60)\">" + name + "</text>\n";
        }
        for (std::size_t row = 0; row < count; ++row) {
            for (std::size_t column = 0; column < count; ++column) {
                const int x = kLabel + static_cast<int>(column) * kCell;
                const int y = kLabel + static_cast<int>(row) * kCell;
                const DuelCell& cell = cells[row * count + column];
                const std::string rowName = Escaped(report.entries[report.standings[row].entry].name);
                const std::string columnName = Escaped(report.entries[report.standings[column].entry].name);
                // The test for zero battles keeps the division from running on a pair that never
                // met; such pairs and the diagonal are grey.
                const std::string colour =
                    row == column || cell.battles == 0
                        ? std::string("#eeeeee")
                        : WinColour(static_cast<double>(cell.wins) / static_cast<double>(cell.battles));
                // The square is two units smaller than its cell, which leaves a gap between
                // neighbours. The title element is shown by browsers as a tooltip.
                out += "<rect class=\"duel\" data-row=\"" + rowName + "\" data-column=\"" + columnName +
                       "\" data-wins=\"" + std::to_string(cell.wins) + "\" data-battles=\"" +
                       std::to_string(cell.battles) + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"" + std::to_string(kCell - 2) + "\" height=\"" + std::to_string(kCell - 2) +
                       "\" fill=\"" + colour + "\"><title>" + rowName + " over " + columnName + ": " +
                       std::to_string(cell.wins) + " of " + std::to_string(cell.battles) + "</title></rect>\n";
                if (row != column && cell.battles > 0)
                    out += "<text x=\"" + std::to_string(x + kCell / 2 - 1) + "\" y=\"" +
                           std::to_string(y + kCell / 2 + 3) + "\" text-anchor=\"middle\">" +
                           std::to_string(cell.wins) + "/" + std::to_string(cell.battles) + "</text>\n";
            }
        }
        out += "</svg>\n";
    }

    // A bar per robot: its wins, of its battles.
    std::int64_t most = 1;
    // Starting from 1 keeps the bar length below from dividing by zero when no battle was fought.
    for (const Standing& s : report.standings)
        most = std::max(most, s.battles);
    constexpr int kBarHeight = 22;
    constexpr int kBarLabel = 110;
    constexpr int kBarLength = 300;
    const int height = static_cast<int>(count) * kBarHeight + 4;
    out += "<h2>Wins</h2>\n";
    // The 80 units past the longest bar hold the "wins of battles" text.
    out += "<svg id=\"win-bars\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           std::to_string(kBarLabel + kBarLength + 80) + " " + std::to_string(height) + "\" width=\"" +
           std::to_string(kBarLabel + kBarLength + 80) +
           "\" role=\"img\" font-family=\"sans-serif\" "
           "font-size=\"14\">\n";
    for (std::size_t rank = 0; rank < count; ++rank) {
        const Standing& s = report.standings[rank];
        const std::string name = Escaped(report.entries[s.entry].name);
        const int y = static_cast<int>(rank) * kBarHeight + 2;
        // Bars share one scale, the most battles of any robot, so their lengths compare wins
        // directly: 30 wins where the most is 60 battles gives 150 of 300 units.
        const int length = static_cast<int>(static_cast<double>(s.wins) * kBarLength / static_cast<double>(most));
        out += "<text x=\"" + std::to_string(kBarLabel - 6) + "\" y=\"" + std::to_string(y + 15) +
               "\" text-anchor=\"end\">" + name + "</text>\n";
        out += "<rect class=\"bar\" data-name=\"" + name + "\" data-wins=\"" + std::to_string(s.wins) + "\" x=\"" +
               std::to_string(kBarLabel) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(length) +
               "\" height=\"" + std::to_string(kBarHeight - 4) + "\" fill=\"#4a7fc1\"></rect>\n";
        out += "<text x=\"" + std::to_string(kBarLabel + length + 6) + "\" y=\"" + std::to_string(y + 15) + "\">" +
               std::to_string(s.wins) + " of " + std::to_string(s.battles) + "</text>\n";
    }
    out += "</svg>\n";
    // This text is fixed: neither the order nor the points are worked out here, so it must be
    // changed by hand along with the ranking or scoring rules.
    out += "<p>Order: most wins, then the longest mean survival in ticks, then the most damage dealt. Points: 3 a "
           "win, 1 a battle survived to the tick limit.</p>\n</body>\n</html>\n";
    return out;
}

}  // namespace wyrmeld::cli
