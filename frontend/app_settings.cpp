/*
 * Keeps the program's settings in one global struct and moves them to and from an INI file as
 * text. ForEachSetting pairs each key with its field, and overloads of Write and Load pick the
 * conversion from the field's type. At startup SettingsFile and DefaultsFolder have to be set
 * first, for instance from SettingsLocationFor; CreateDefaultSettings then fills in a file that
 * cannot be read, and LoadSettings reads the values back. LeadingNumber does the lenient number
 * parsing that loading relies on.
 */
#include "app_settings.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/forms_error.h"
#include "platform/profile_file.h"
#include "platform/rounding.h"

namespace folio {

// Nothing here assigns SettingsFile or DefaultsFolder, yet reading, saving and the defaults all
// depend on them.
AppSettingsValues AppSettings;
QString SettingsFile;
QString DefaultsFolder;

namespace {

const QString kSection = QStringLiteral("Main");

// "Whole" means that the entire text must be a number, not that it is an integer: " 12.5 " gives
// 12.5, while "12x" and blank text give nothing.
std::optional<double> ParseWholeNumber(const std::string& text) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A stored Boolean: the words True and False in any letter case, or a number (0 is False).
std::optional<bool> ToBoolean(const QString& text) {
  const QString word = text.trimmed();
  if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  const auto number = ParseWholeNumber(text.toStdString());
  if (!number) return std::nullopt;
  return *number != 0.0;
}

QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString Read(const char* key) { return ReadIniValue(kSection, QLatin1String(key), SettingsFile); }
void Write(const char* key, const QString& value) { WriteIniValue(kSection, QLatin1String(key), value, SettingsFile); }
// The int16_t settings come here too, since promotion to int is preferred over conversion to bool.
// Load takes references, which need the exact type, so it has a separate int16_t overload.
void Write(const char* key, int32_t value) { Write(key, QString::number(value)); }
void Write(const char* key, bool value) { Write(key, BooleanText(value)); }

void Load(const char* key, QString& target) { target = Read(key); }

void Load(const char* key, int32_t& target) {
  try {
    // A missing key or a text without digits reads as 0 and overwrites the target. Only a
    // FormsError from the rounding leaves the old value in place.
    target = forms::RoundToLong(LeadingNumber(Read(key)));
  } catch (const forms::FormsError&) {
  }
}

void Load(const char* key, int16_t& target) {
  try {
    target = forms::RoundToInteger(LeadingNumber(Read(key)));
  } catch (const forms::FormsError&) {
  }
}

void Load(const char* key, bool& target) {
  // Unlike the numbers, a missing or empty Boolean keeps the target's current value.
  if (const auto value = ToBoolean(Read(key))) target = *value;
}

// Every value with its key, in the file's order, for saving and loading alike.
template <class F>
void ForEachSetting(AppSettingsValues& s, F&& f) {
  // The keys are the file format: with a changed key, values in existing files would no longer be
  // found.
  f("LastSelected", s.LastSelected);
  f("1", s.OutputFolder);
  f("2", s.StoredNumber2);
  f("3", s.StoredNumber3);
  f("4", s.OpenFolderAfter);
  f("5", s.StoredFlag5);
  f("6", s.SaveBesidePdf);
  f("7", s.SampleFile);
  f("8", s.StoredNumber8);
  f("9", s.PageRangeMode);
  f("10", s.FirstPage);
  f("11", s.LastPage);
  f("12", s.OutputFormat);
  f("13", s.ImageMode);
}

}  // namespace

// Copies the usable characters into a buffer that std::from_chars can read and stops at the first
// one that does not fit. "1 2abc" gives 12, and "1.5d2x" is collected as "1.5e2" and gives 150.
double LeadingNumber(const QString& text) {
  std::string number;
  bool digits = false;
  bool point = false;
  bool exponent = false;
  bool exponentDigits = false;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    // A sign counts only at the very start or straight after the exponent letter, so "5-3" stops
    // at 5.
    if ((c == u'-' || c == u'+') && (number.empty() || (exponent && !exponentDigits && (number.back() == 'e')))) {
      number += static_cast<char>(c);
    } else if (c >= u'0' && c <= u'9') {
      number += static_cast<char>(c);
      (exponent ? exponentDigits : digits) = true;
    } else if (c == u'.' && !point && !exponent) {
      number += '.';
      point = true;
    } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digits && !exponent) {
      // The exponent letter d is stored as e, the only form from_chars and the checks here know.
      number += 'e';
      exponent = true;
    } else {
      break;
    }
  }
  // Texts such as "-" or "." leave here. Past this point the buffer holds a digit, so s.front() is
  // valid.
  if (!digits) return 0.0;
  // An exponent without digits is not part of the number.
  if (exponent && !exponentDigits) number.erase(number.find('e'));
  std::string_view s = number;
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value unset when out of range, so the exponent's sign decides: "1e-999"
    // becomes 0 and "-1e999" minus infinity.
    return (s.front() == '-' ? -1 : 1) * (number.find("e-") != std::string::npos ? 0.0 : HUGE_VAL);
  }
  return ec == std::errc() ? value : 0.0;
}

SettingsLocation ChooseSettingsLocation(const QString& programFolder, const QString& configHome,
                                        const QString& home, const PathChecks& checks) {
  const QString beside = programFolder + QStringLiteral("/settings.ini");
  // An existing file is judged by its own permission, not its folder's: a read-only settings.ini
  // in a writable folder sends the settings to the configuration folder.
  const bool besideUsable = checks.exists(beside) ? checks.writable(beside) : checks.writable(programFolder);
  if (besideUsable) return {beside, programFolder};
  const QString configRoot =
      QDir::isAbsolutePath(configHome) ? configHome : home + QStringLiteral("/.config");
  return {configRoot + QStringLiteral("/folioverter/settings.ini"), home};
}

SettingsLocation SettingsLocationFor(const QString& programFolder) {
  const PathChecks checks{
      [](const QString& path) { return ::access(QFile::encodeName(path).constData(), F_OK) == 0; },
      [](const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }};
  const SettingsLocation location =
      ChooseSettingsLocation(programFolder, qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath(), checks);
  // Only the configuration folder may need creating; the program's folder was chosen because
  // something in it is writable.
  if (location.file != programFolder + QStringLiteral("/settings.ini")) {
    QDir().mkpath(QFileInfo(location.file).absolutePath());
  }
  return location;
}

QString ReadIniValue(const QString& section, const QString& key, const QString& file) {
  const auto value = forms::ReadProfileString(QFile::encodeName(file).toStdString(), section.toStdString(),
                                              key.toStdString());
  // A missing value and a stored empty one look the same to callers.
  return value ? QString::fromStdString(*value) : QString();
}

void WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file) {
  forms::WriteProfileString(QFile::encodeName(file).toStdString(), section.toStdString(), key.toStdString(),
                            value.toStdString());
}

void SaveSettings() {
  ForEachSetting(AppSettings, [](const char* key, const auto& value) { Write(key, value); });
}

void LoadSettings() {
  ForEachSetting(AppSettings, [](const char* key, auto& value) { Load(key, value); });
}

void CreateDefaultSettings() {
  QFile probe(SettingsFile);
  // When the file opens, AppSettings is left untouched, so LoadSettings is still needed
  // afterwards.
  if (probe.open(QIODevice::ReadOnly)) return;
  // Clears values from earlier use, so that fields not set below, such as the page range, are
  // saved as zero.
  AppSettings = AppSettingsValues{};
  AppSettings.OutputFolder = DefaultsFolder + QStringLiteral("/PDF");
  AppSettings.StoredNumber2 = 1;
  AppSettings.StoredNumber3 = 75;
  AppSettings.OpenFolderAfter = true;
  AppSettings.StoredFlag5 = true;
  AppSettings.SaveBesidePdf = true;
  AppSettings.SampleFile = DefaultsFolder + QStringLiteral("/PDF/example.pdf");
  AppSettings.StoredNumber8 = 1;
  AppSettings.OutputFormat = 1;
  SaveSettings();
}

}  // namespace folio
