// Symbol visibility and C linkage for the base runtime's exported functions.
#pragma once

#ifdef __cplusplus
#define X_EXTERN_C extern "C"
#define X_BEGIN_DECLS extern "C" {
#define X_END_DECLS }
#else
#define X_EXTERN_C
#define X_BEGIN_DECLS
#define X_END_DECLS
#endif

#define X_API __attribute__((visibility("default")))
