/* Shared declarations of the tarvik engine's plain C interface. */
#ifndef TARVIK_API_H
#define TARVIK_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TRV_API __attribute__((visibility("default")))
#else
#define TRV_API
#endif

#ifdef __cplusplus
#define TRV_BEGIN_DECLS extern "C" {
#define TRV_END_DECLS }
#else
#define TRV_BEGIN_DECLS
#define TRV_END_DECLS
#endif

/* Records that other components embed are packed: every field follows the
 * previous one directly, so offsets depend only on the pointer width. Read
 * fields through the struct; never store the address of a packed field in an
 * ordinary (aligned) pointer. */
#define TRV_PACK_BEGIN _Pragma("pack(push, 1)")
#define TRV_PACK_END _Pragma("pack(pop)")

/* Four-character codes. A resource type has its first letter in the most
 * significant byte ("DATA" is 0x44415441); a database identifier or language
 * code has its first letter in the lowest byte, as the bytes lie in memory. */
#define TRV_TYPE(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | (uint32_t)(uint8_t)(d))
#define TRV_CODE(a, b, c, d) TRV_TYPE(d, c, b, a)

#endif
