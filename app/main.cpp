// Vorkatt's entry point.
#include "app/Application.h"

int main(int argc, char** argv) {
    return RunVorkatt(std::vector<std::string>(argv, argv + argc));
}
