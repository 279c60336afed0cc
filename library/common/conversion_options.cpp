/*
 * Defines the shared options object, constant-initialised, so static constructors elsewhere
 * already see its defaults.
 */
#include "common/conversion_options.h"

constinit ConversionOptions Options;
