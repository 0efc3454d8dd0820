// The viewer: watches, replays and debugs battles.
#include <QApplication>
#include <QCommandLineParser>

#include "viewer/main_window.h"

int main(int argumentCount, char** arguments)
{
    QApplication application(argumentCount, arguments);
    // MainWindow reads the recent files through a default QSettings in its constructor, and
    // QSettings finds its store by these two names, so they have to be set before the window is
    // built.
    QApplication::setOrganizationName(QStringLiteral("Wyrmeld"));
    QApplication::setApplicationName(QStringLiteral("viewer"));
    QApplication::setApplicationVersion(QStringLiteral(WYRMELD_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Watch, replay and debug a Wyrmeld battle."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configuration({QStringLiteral("c"), QStringLiteral("config")},
                                           QStringLiteral("The parts configuration for robots (default: World.Cfg)."),
                                           QStringLiteral("FILE"));
    parser.addOption(configuration);
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("A battle file (.wyb), or up to four robots (.kvo or .dna; - for an empty seat)."),
        QStringLiteral("[FILE.wyb | ROBOT...]"));
    // Ends the program here on --help, --version or an unknown option, so the window below is not
    // built in those cases.
    parser.process(application);

    wyrmeld::MainWindow window;
    // Has to come before OpenFiles, which reads the configuration at the moment it loads robots.
    if (parser.isSet(configuration)) {
        window.SetConfiguration(parser.value(configuration));
    }
    window.show();
    if (!parser.positionalArguments().isEmpty()) {
        window.OpenFiles(parser.positionalArguments());
    }
    return application.exec();
}
