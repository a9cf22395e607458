// The program's entry: the application object does the rest.
#include "app/upgrade_app.h"

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) quelb::theApp.SetModulePath(argv[0]);
    quelb::theApp.InitInstance(argc, argv);
    return quelb::theApp.ExitInstance();
}
