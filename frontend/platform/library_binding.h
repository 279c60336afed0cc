#pragma once
// Calls into the conversion library by name, as the forms declare them: the library is loaded at
// the first call that needs it and each entry point is looked up at its own first call, again at
// every call until it is found. A library or name that cannot be found fails that call (a
// FormsError with the loader's own text), never the program's start.
//
// The library is loaded only by absolute path from the folders given (the program's folder, then
// its ../lib): never through a search that takes in the current folder, where anyone could plant a
// library of the same name.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace folio::forms {

// The folders the program looks in for its library: its own, then ../lib beside it.
QStringList LibraryFolders(const QString& programFolder);

class LibraryBinding {
 public:
  LibraryBinding(QString fileName, QStringList folders);

  // Calls the entry point `name` with two paths; returns its 32-bit result. Each path goes as a
  // counted 8-bit string: a 4-byte byte count, the bytes, then two zero bytes; the entry point gets
  // a pointer to the first byte. Throws FormsError (FileNotFound, EntryPointNotFound).
  int32_t CallPaths(const std::string& name, std::string_view input, std::string_view output);

  bool Loaded() const { return handle_ != nullptr; }

 private:
  void* Load();
  void* Resolve(const std::string& name);

  QString fileName_;
  QStringList folders_;
  void* handle_ = nullptr;  // kept for the life of the process: the library holds process state
  std::map<std::string, void*> entries_;
};

// The program's own binding to libFolioverterDLL.so beside it.
LibraryBinding& ConverterLibrary();

}  // namespace folio::forms
