// Omniburn: programs and reads the OTP and MTP memory of power-management
// chips through a bridge board. `--station` starts it in station mode.
#include "omniburn/ui/OmniburnApp.h"

int main(int argc, char** argv) {
    COmniburnApp app(argc, argv);
    return app.Run();
}
