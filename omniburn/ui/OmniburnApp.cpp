/*
 * Sets the application's identity, images and icon, then reads the command line and runs the main
 * window until it closes.
 */
#include "omniburn/ui/OmniburnApp.h"

#include <QCommandLineParser>
#include <QIcon>

#include "omniburn/core/catalogue/Workspace.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/WorkspaceList.h"

// Q_INIT_RESOURCE must not be used inside a namespace, hence a global function.
void KVInitImageResources() { Q_INIT_RESOURCE(Omniburn); }

COmniburnApp::COmniburnApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Korvane"));
    setApplicationName(QStringLiteral("Omniburn"));
    // The menu entry an installation puts in share/applications.
    setDesktopFileName(QStringLiteral("omniburn"));
    // Has to come before the icon, whose path lies in these resources.
    KVInitImageResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/omniburn.png")));
}

int COmniburnApp::Run() {
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Programs OTP and MTP memory of power-management chips."));
    options.addHelpOption();
    const QCommandLineOption station(QStringLiteral("station"),
                                     QStringLiteral("Start in station mode: successes show without a box."));
    options.addOption(station);
    // Ends the program here for --help or an unknown option, before a window exists.
    options.process(*this);
    // Workspace1 of the Properties list, read by the same rule as omniburn-cli.
    COmniburnDlg window(KVStartupWorkspaceFolder(KVPropertiesFile()));
    // False keeps the stored setting as it is: the option holds for this run.
    if (options.isSet(station)) window.SetStationMode(true, false);
    window.show();
    return exec();
}
