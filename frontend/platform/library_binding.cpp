/*
 * Turns a call by name into a call through a function pointer: CallPaths asks Resolve for the
 * address, and Resolve asks Load for the library. Handle and addresses are cached on success only,
 * so later calls skip the loader while a failed step is tried again.
 */
#include "platform/library_binding.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "platform/forms_error.h"
#include "platform/services.h"

namespace folio::forms {

namespace {

using PathEntry = int32_t (*)(const char*, const char*);

// A counted string as the library's entry points take it; the pointer handed over is data().
class CountedString {
 public:
  // The zero-filled buffer supplies the two bytes that end the text. For "abc" it is 9 bytes long:
  // a count of 3 in four bytes, the letters, two zeros.
  explicit CountedString(std::string_view text) : buffer_(4 + text.size() + 2, '\0') {
    const uint32_t count = static_cast<uint32_t>(text.size());
    std::memcpy(buffer_.data(), &count, 4);
    std::memcpy(buffer_.data() + 4, text.data(), text.size());
  }
  // Points into buffer_, so it is valid only while this object lives; CallPaths keeps both strings
  // as locals until the entry point returns.
  const char* data() const { return buffer_.data() + 4; }

 private:
  std::string buffer_;
};

std::string LoaderError(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

}  // namespace

QStringList LibraryFolders(const QString& programFolder) {
  return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../lib"))};
}

LibraryBinding::LibraryBinding(QString fileName, QStringList folders)
    : fileName_(std::move(fileName)), folders_(std::move(folders)) {}

void* LibraryBinding::Load() {
  if (handle_ != nullptr) return handle_;
  // A file that exists but will not load says more than "not found" for a later folder.
  std::string message;
  std::string existingFileMessage;
  for (const QString& folder : folders_) {
    // If every folder is skipped here, message stays empty and the text about having no folder is
    // thrown instead.
    if (!QDir::isAbsolutePath(folder)) continue;
    const QString path = folder + QLatin1Char('/') + fileName_;
    // Clears any earlier error, so the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, where the next folder can still be tried, not
    // in the middle of a later call.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return handle_;
    message = LoaderError("cannot load the library");
    if (existingFileMessage.empty() && QFile::exists(path)) existingFileMessage = message;
  }
  if (!existingFileMessage.empty()) message = existingFileMessage;
  if (message.empty()) message = "no folder to load " + fileName_.toStdString() + " from";
  throw FormsError(FormsErrorCode::FileNotFound, message);
}

void* LibraryBinding::Resolve(const std::string& name) {
  if (auto it = entries_.find(name); it != entries_.end()) return it->second;
  void* handle = Load();
  dlerror();
  void* entry = dlsym(handle, name.c_str());
  if (entry == nullptr) throw FormsError(FormsErrorCode::EntryPointNotFound, LoaderError(name.c_str()));
  entries_.emplace(name, entry);
  return entry;
}

int32_t LibraryBinding::CallPaths(const std::string& name, std::string_view input, std::string_view output) {
  // dlsym yields a bare address, so nothing checks the signature: the name must belong to a
  // function matching PathEntry.
  const auto entry = reinterpret_cast<PathEntry>(Resolve(name));
  const CountedString in(input);
  const CountedString out(output);
  return entry(in.data(), out.data());
}

LibraryBinding& ConverterLibrary() {
  static LibraryBinding binding(QStringLiteral("libFolioverterDLL.so"), LibraryFolders(ProgramFolder()));
  return binding;
}

}  // namespace folio::forms
