#pragma once
// Path and folder helpers shared by the windows and the batch run. Paths are texts with "/" as the
// only folder separator; a backslash is an ordinary character of a name, as Linux sees it.
#include <QString>
#include <cstdint>

class QFontMetricsF;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace folio {

// The path without the extension of its last name: "/in/report.pdf" gives "/in/report"; a dot in
// a folder name or no dot at all gives the whole path.
QString WithoutExtension(const QString& path);
// The characters after the last "/": the whole path without one, "" when it ends with "/".
QString NameOnly(const QString& path);
// The characters after the last "." of the name, letter case kept; "" without one.
QString GetFileExtension(const QString& path);
// The characters up to and including the last "/"; "" without one.
QString ParentFolder(const QString& path);
// The path as it fits in `width` pixels: whole when it fits; else the folders are cut short with
// "…" so that the file name stays whole ("/home/…/report.pdf"); a name that is itself too wide is
// cut in its middle.
QString ElidePath(const QString& path, const QFontMetricsF& metrics, int width);
// The destination folder the user typed, as a full path: "~" and "~/…" stand for the home folder,
// any other folder must start with "/". "" for anything else, which would be taken relative to the
// folder the program happened to start in. Blanks at either end, which nobody sees in the box, are
// no part of it.
QString FullFolderPath(const QString& typed);
// Where the folder picker opens for the destination the user typed: the nearest existing folder
// along its full path, the home folder when it is not one.
QString PickerStartFolder(const QString& typed);
// The size in bytes of a regular file; 0 for anything else (missing, a folder, a device, a FIFO).
int64_t filesize(const QString& path);

// Creates every folder along the path up to its last "/", outermost first; the text after the last
// "/" is never created. Failures (an existing folder included) are passed over.
void MakePath(const QString& path);
// A folder picked by the user, the picker opened at `start`; "" when cancelled.
QString BrowseForFolder(QWidget* owner, const QString& start);
// Enabled with the window colour, or disabled with the button-face colour.
void EnableTextBox(QLineEdit& box, bool enabled);
// Clicks select whole rows of the list.
void SetFullRowSelect(QTreeWidget& list);
// The common controls need no start-up here; kept so start-up reads as it runs.
void InitControls();

}  // namespace folio
