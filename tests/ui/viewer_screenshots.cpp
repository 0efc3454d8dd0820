// Takes the viewer's pictures for the documentation and for looking at: the
// window in the middle of a battle of the sample robots, and the debugger
// stopped at a breakpoint. Run under a real X server (tools/viewer-screenshots).
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <cstdio>

#include "viewer/debugger_panel.h"
#include "viewer/main_window.h"

namespace {

bool Save(QWidget& widget, const QString& path)
{
    // Palette images keep the documentation's pictures small.
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (!picture.save(path, "PNG", 9)) {
        std::fprintf(stderr, "viewer_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argumentCount, char** arguments)
{
    QApplication application(argumentCount, arguments);
    if (argumentCount != 3) {
        std::fprintf(stderr, "usage: viewer_screenshots OUTPUT_DIRECTORY DATA_DIRECTORY\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(arguments[1]);
    const QString data = QString::fromLocal8Bit(arguments[2]);
    QApplication::setOrganizationName(QStringLiteral("WyrmeldScreenshots"));
    wyrmeld::MainWindow window;
    window.SetConfiguration(data + QStringLiteral("/World.Cfg"));
    window.resize(1280, 960);
    window.show();
    if (!window.OpenFiles({data + QStringLiteral("/robots/chaser.dna"), data + QStringLiteral("/robots/dodger.dna"),
                           data + QStringLiteral("/robots/turret.dna"),
                           data + QStringLiteral("/robots/wallrunner.dna")})) {
        std::fprintf(stderr, "viewer_screenshots: %s\n", qPrintable(window.LastError()));
        return 1;
    }
    // Early enough that all four robots still fight.
    window.SeekTo(180);
    wyrmeld::DebuggerPanel* debugger = window.Debugger();
    debugger->ChooseRobot(1);
    debugger->ToggleBreakpoint(29);
    debugger->RunToBreakpoint();
    QTest::qWait(300);
    if (!Save(window, output + QStringLiteral("/viewer.png"))) {
        return 1;
    }
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("debuggerDock"));
    if (dock == nullptr || !Save(*dock, output + QStringLiteral("/viewer-debugger.png"))) {
        return 1;
    }
    return 0;
}
