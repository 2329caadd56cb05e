#pragma once
#include <string>

namespace platform {

// A shared library opened by its name when it is first needed, and functions taken from it
// by name: a program then maps the library, and the libraries behind it, only when it needs
// them, and runs without them when they are missing. The library stays open.
class LibraryFunctions {
 public:
  explicit LibraryFunctions(const std::string& soname);
  // Sets fn to the library's function of that name; null when the library or the function
  // is missing.
  template <typename Fn>
  void take(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(symbol(name));
    complete_ = complete_ && fn;
  }
  // The library opened and every function taken was there.
  bool complete() const { return complete_; }

 private:
  void* symbol(const char* name) const;
  void* handle_ = nullptr;
  bool complete_ = false;
};

}  // namespace platform
