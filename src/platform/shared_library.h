// A shared library opened at run time, for a dependency that only some
// databases need: the run pays for loading it only when it is used.
#ifndef DAYVEX_PLATFORM_SHARED_LIBRARY_H_
#define DAYVEX_PLATFORM_SHARED_LIBRARY_H_

namespace dayvex {

/// Opens the shared library `name` (a soname such as "libicui18n.so.72"),
/// its symbols kept to itself; nullptr when it cannot be loaded. The
/// library stays mapped for the life of the process.
void* OpenSharedLibrary(const char* name);

/// The address of `symbol` in a library from OpenSharedLibrary; nullptr
/// when it has none.
void* SharedLibrarySymbol(void* library, const char* symbol);

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_SHARED_LIBRARY_H_
