#pragma once
// The reading order of a page's cell items for a layout that writes them one after the other as
// plain paragraphs: the cells come line by line across the whole page, so the lines of columns
// that stand side by side (a page in columns, a body and its sidebar) would alternate. Where a
// stretch of lines has a gutter that no item crosses, the items left of it are read first, then
// those right of it; a narrow column of labels (bullets, numbers, the names of label and value
// rows) stays with the lines it labels.
class C_PDF_TextItem;

// Re-links the chain from `first` in reading order; the new first item (null for an empty chain).
// Items that carry no text keep their places in the chain; a table band is moved whole.
C_PDF_TextItem* OrderColumnsForReading(C_PDF_TextItem* first);
