#include "module1.h"

int main(int argc, char** argv) { return folio::Main(argc, argv); }
