#include "omniburn/ui/OmniburnApp.h"

#include <QIcon>

#include "omniburn/core/catalogue/Workspace.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/WorkspaceList.h"

void KVInitImageResources() { Q_INIT_RESOURCE(Omniburn); }

COmniburnApp::COmniburnApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Korvane"));
    setApplicationName(QStringLiteral("Omniburn"));
    // The menu entry an installation puts in share/applications.
    setDesktopFileName(QStringLiteral("omniburn"));
    KVInitImageResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/omniburn.png")));
}

int COmniburnApp::Run() {
    // Workspace1 of the Properties list, read by the same rule as omniburn-cli.
    COmniburnDlg window(KVStartupWorkspaceFolder(KVPropertiesFile()));
    window.show();
    return exec();
}
