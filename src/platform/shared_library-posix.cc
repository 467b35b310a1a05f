// Shared libraries through dlopen.
#include <dlfcn.h>

#include "platform/shared_library.h"

namespace dayvex {

void* OpenSharedLibrary(const char* name) {
  return dlopen(name, RTLD_LAZY | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
  return library == nullptr ? nullptr : dlsym(library, symbol);
}

}  // namespace dayvex
