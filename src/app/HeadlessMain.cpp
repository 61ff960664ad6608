#include "Headless.h"

// qvt10d: the headless mode alone, --headless or not.
int main(int argc, char *argv[])
{
    return qvt::runHeadless(argc, argv);
}
