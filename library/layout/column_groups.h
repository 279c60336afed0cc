#pragma once
// Column groups: side-by-side columns of running text that a page sets apart from its tables.
class C_PDF_PageContent;
class C_PDF_PageState;

// Finds the page's column groups among its cell items. Finds none yet: every cell item stays
// outside a group.
void DetectColumnGroups(C_PDF_PageContent* page, C_PDF_PageState* node);
