#pragma once
// Lists whose bullets are drawn rather than shown as text (a browser paints a disc for each item of
// a bulleted list): a small filled mark, a disc, a ring or a square, standing just left of a line's
// text at the height of its small letters labels that line as a list item, as a bullet of text
// would. The writers start a paragraph there; Simple, which draws no shapes, writes a bullet of
// text in the mark's place.
class C_PDF_PageContent;

// Sets drawnLabel on each cell item of the page that one of the page's marks (its content's dots)
// labels: the mark is at most half the item's text size across, its centre lies between a tenth
// and seven tenths of the size above the item's baseline, and it stands left of the item's text,
// no more than two sizes away, with no text of the item's line within two sizes before it. Pages
// without marks cost nothing; the marks are searched through an index, never paired with every
// item.
void MarkDrawnListLabels(C_PDF_PageContent* page);
