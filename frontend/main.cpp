/*
 * Passes the command line to folio::Main and returns its result.
 */
#include "startup.h"

int main(int argc, char** argv) { return folio::Main(argc, argv); }
