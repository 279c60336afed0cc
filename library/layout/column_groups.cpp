#include "layout/column_groups.h"

void DetectColumnGroups(C_PDF_PageContent*, C_PDF_PageState*) {}
