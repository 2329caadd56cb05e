/*
 * Opens the library once, at construction; a failed open leaves a null handle, for which each
 * lookup yields null.
 */
#include "platform/library_functions.h"

#include <dlfcn.h>

namespace platform {

LibraryFunctions::LibraryFunctions(const std::string& soname)
    : handle_(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)), complete_(handle_ != nullptr) {}

void* LibraryFunctions::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace platform
