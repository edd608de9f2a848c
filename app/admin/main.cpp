/*
 * Builds the admin application on standard output and error and returns its exit status.
 */
#include "AdminApplication.h"

#include <iostream>

int main(int argc, char** argv) {
    AdminApplication application(std::cout, std::cerr);
    return application.run(argc, argv);
}
