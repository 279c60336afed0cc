#include "common/conversion_options.h"

ConversionOptions Options;
