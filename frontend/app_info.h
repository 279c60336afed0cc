#pragma once
// Fixed texts of the program: its name, version and where its makers are found. The version comes
// from the build (the project's version in CMake).
#include <QString>

#ifndef FOLIO_VERSION_MAJOR
#define FOLIO_VERSION_MAJOR 0
#define FOLIO_VERSION_MINOR 0
#endif

namespace folio {

inline constexpr const char* kProductName = "Folioverter";
inline constexpr const char* HomePageUrl = "http://www.example.com/folioverter";
inline constexpr const char* HomePageHost = "www.example.com/folioverter";
inline constexpr const char* SupportMailAddress = "support@example.com";
inline constexpr int kVersionMajor = FOLIO_VERSION_MAJOR;
inline constexpr int kVersionMinor = FOLIO_VERSION_MINOR;

// The About window's version line: major and minor only.
inline QString VersionLine(int major, int minor) {
  return QStringLiteral("version %1.%2").arg(major).arg(minor);
}

}  // namespace folio
