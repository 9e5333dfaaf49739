#include "Kovela6App.h"

int main(int argc, char *argv[])
{
    kovela::Kovela6App app(argc, argv);
    return app.run();
}
