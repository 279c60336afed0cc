#pragma once
// The program's settings: fourteen values held program-wide while it runs and kept in settings.ini,
// section "Main", under the keys "LastSelected" and "1" to "13". Numbers are written in decimal,
// Booleans as True or False, texts as they stand.
#include <QString>
#include <cstdint>
#include <functional>

namespace folio {

struct AppSettingsValues {
  int32_t LastSelected = 0;      // "LastSelected": kept, nothing reads it
  QString OutputFolder;          // "1": the destination folder
  int32_t StoredNumber2 = 0;     // "2", "3": kept
  int32_t StoredNumber3 = 0;
  bool OpenFolderAfter = false;  // "4": open the destination folder after a run
  bool StoredFlag5 = false;      // "5": kept
  bool SaveBesidePdf = false;    // "6": write each RTF beside its PDF
  QString SampleFile;            // "7": kept
  int32_t StoredNumber8 = 0;     // "8": kept
  int16_t PageRangeMode = 0;     // "9": 0 all pages, else a range
  int16_t FirstPage = 0;         // "10"
  int16_t LastPage = 0;          // "11"
  int16_t OutputFormat = 0;      // "12": 0 Simple, 1 Normal, 2 Frame
  int16_t ImageMode = 0;         // "13"
};

extern AppSettingsValues AppSettings;
// The settings file's full path, and the folder the default destination folders are made in.
extern QString SettingsFile;
extern QString DefaultsFolder;

// Where settings live: settings.ini in the program's folder when it may be written there (the file
// writable, or missing from a writable folder); otherwise $XDG_CONFIG_HOME/folioverter/settings.ini
// (~/.config when that is unset or relative), and the default folders then go under home.
struct SettingsLocation {
  QString file;
  QString defaultsFolder;
};
struct PathChecks {
  std::function<bool(const QString&)> exists;
  std::function<bool(const QString&)> writable;
};
SettingsLocation ChooseSettingsLocation(const QString& programFolder, const QString& configHome,
                                        const QString& home, const PathChecks& checks);
// The rule above on this machine's files and environment; creates the configuration folder when
// the settings go there.
SettingsLocation SettingsLocationFor(const QString& programFolder);

// The value under `key` in `section` of `file`; "" when any of them is missing.
QString ReadIniValue(const QString& section, const QString& key, const QString& file);
// Writes the value's text form; a failure is not reported.
void WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file);

void SaveSettings();
// Reads every value; one that does not convert (a number out of range, a Boolean that is neither a
// Boolean word nor a number) keeps what it held.
void LoadSettings();
// Writes the defaults when the settings file cannot be opened for reading.
void CreateDefaultSettings();

// The numeric value of the longest leading part of `text` that reads as a number (blanks and tabs
// within it skipped; sign, decimal point and exponent accepted); 0 when there is none.
double LeadingNumber(const QString& text);

}  // namespace folio
