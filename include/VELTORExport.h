#pragma once
/// Marks the names the library exports to its host. Everything else in the shared library is
/// compiled with hidden visibility.
#if defined(VELTOR_BUILDING)
#define VELTOR_EXPORT __attribute__((visibility("default")))
#else
#define VELTOR_EXPORT
#endif
