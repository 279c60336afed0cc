#pragma once
// Fixed texts of the program: its name, version and where its makers are found. The version comes
// from the build (the project's version in CMake).
#include <QString>
#include <QVersionNumber>

#ifndef FOLIO_VERSION
#define FOLIO_VERSION "0.0.0"
#endif

namespace folio {

inline constexpr const char* kProductName = "Folioverter";
inline constexpr const char* HomePageUrl = "http://www.example.com/folioverter";
inline constexpr const char* HomePageHost = "www.example.com/folioverter";
inline constexpr const char* SupportMailAddress = "support@example.com";
inline QVersionNumber ProgramVersion() { return QVersionNumber::fromString(QStringLiteral(FOLIO_VERSION)); }

// The About window's version line: major and minor only.
inline QString VersionLine(const QVersionNumber& version) {
  return QStringLiteral("version %1.%2").arg(version.majorVersion()).arg(version.minorVersion());
}

}  // namespace folio
