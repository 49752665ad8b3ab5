#pragma once
// The application object: the per-user settings under "Korvane", the
// window's images, and the main window on the start-up workspace.

#include <QApplication>

class COmniburnApp : public QApplication {
public:
    COmniburnApp(int& argc, char** argv);

    // Shows the main window and runs until it has closed; the exit status.
    int Run();
};

// Makes the images of omniburn/resources available as ":/images/...".
void KVInitImageResources();
