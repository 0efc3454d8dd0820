// Writes the program icons of both desktop programs as PNG files, for installation beside
// their desktop entries: <dir>/<size>/tavrin.png, <dir>/<size>/bexcal.png and <dir>/<size>/viewer.png.
#include "resources/icons.h"

#include <QDir>
#include <QImage>

#include <cstdio>

// Returns 2 for wrong usage and 1 at the first directory or file that fails, leaving icons already
// written in place.
int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: wyrmeld_icon_writer OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(arguments[1]);
    for (wyrmeld::Program program : {wyrmeld::Program::Runtime, wyrmeld::Program::Compiler}) {
        const QString name = wyrmeld::ExecutableName(program) + QStringLiteral(".png");
        for (int size : {32, 16}) {
            // Both %1 marks take the same value, so 32 gives "/32x32". mkpath also creates missing
            // parents and succeeds when the directory exists.
            const QString sizeDirectory = directory + QStringLiteral("/%1x%1").arg(size);
            if (!QDir().mkpath(sizeDirectory)) {
                std::fprintf(stderr, "wyrmeld_icon_writer: cannot create %s\n", qPrintable(sizeDirectory));
                return 1;
            }
            // The 16-pixel icon has its own drawing instead of being scaled from the larger one.
            const QImage sized = size == 32 ? wyrmeld::DrawIcon(wyrmeld::kProgramIcon, program)
                                            : wyrmeld::DrawSmallIcon(wyrmeld::kProgramIcon, program);
            if (!sized.save(sizeDirectory + QLatin1Char('/') + name, "PNG")) {
                std::fprintf(stderr, "wyrmeld_icon_writer: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    // The viewer's icon, beside the dialogs'.
    for (int size : {32, 16}) {
        // No mkpath is needed here because the loop above has created both size directories, so
        // this loop must stay after it.
        const QString sizeDirectory = directory + QStringLiteral("/%1x%1").arg(size);
        if (!wyrmeld::DrawViewerIcon(size).save(sizeDirectory + QStringLiteral("/viewer.png"), "PNG")) {
            std::fprintf(stderr, "wyrmeld_icon_writer: cannot write viewer.png\n");
            return 1;
        }
    }
    return 0;
}
