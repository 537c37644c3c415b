/* Resource database container: a file holding a big-endian directory of typed,
 * numbered resources followed by their bytes. Every data file of the engine is
 * one. The caller owns both records; the container keeps no state. */
#ifndef TARVIK_CONTAINER_H
#define TARVIK_CONTAINER_H

#include <stdio.h>

#include "tarvik/api.h"

TRV_PACK_BEGIN
/* An open database. Clear it to all zero before trvOpenDictionary. */
typedef struct DatabaseHandle {
  FILE *file;             /* the open stream; null when not open */
  uint16_t resourceCount; /* directory entries, host order */
} DatabaseHandle;

/* One loaded resource; "empty" means all fields zero. */
typedef struct ResourceHandle {
  uint8_t *data;   /* first byte of the contents; readers may advance it */
  uint8_t *block;  /* heap block holding the contents, owned by the handle */
  uint32_t length; /* bytes of contents (at most 65535 from the container) */
} ResourceHandle;
TRV_PACK_END

#define TRV_PTR_SIZE sizeof(void *)
#ifdef __cplusplus
static_assert(sizeof(DatabaseHandle) == TRV_PTR_SIZE + 2, "DatabaseHandle is packed");
static_assert(offsetof(DatabaseHandle, resourceCount) == TRV_PTR_SIZE, "resourceCount follows file");
static_assert(offsetof(ResourceHandle, block) == TRV_PTR_SIZE, "block follows data");
static_assert(offsetof(ResourceHandle, length) == 2 * TRV_PTR_SIZE, "length follows block");
static_assert(sizeof(ResourceHandle) == 2 * TRV_PTR_SIZE + 4, "ResourceHandle is packed");
#endif

TRV_BEGIN_DECLS

/* Opens the database file path + identifier + ".prc" into db. The identifier's
 * four bytes are taken lowest first and end early at a zero byte; no separator
 * is added after path. The composed name must fit 1024 bytes (path of at most
 * 1015 bytes); a longer path is refused. The count of directory entries is read
 * from offset 76 (a short file leaves the cleared count at 0).
 * Returns 0, or kTrvErrCannotOpen (db->file null). */
TRV_API int trvOpenDictionary(DatabaseHandle *db, uint32_t identifier, const char *path);

/* Loads the first resource (type, number) in directory order into res. Only
 * when it exists is a block res already holds released first. The length is
 * the distance to the next entry's offset (the last runs to the end of the
 * file), modulo 65536; bytes past the end of the file read as zero.
 * Returns 0, kTrvErrNoMemory (res cleared), kTrvErrNoResource (res unchanged)
 * or kTrvErrNotOpenDb (res unchanged). */
TRV_API int trvGetResource(ResourceHandle *res, DatabaseHandle *db, uint32_t type, int number);

/* trvGetResource with number and type in the other order. */
TRV_API int GetDataBasePage(ResourceHandle *res, DatabaseHandle *db, int number, uint32_t type);

/* Frees res->block (null is fine). The fields are left as they are: clear the
 * record before loading into it again. Returns 0. */
TRV_API int trvCloseResource(ResourceHandle *res);

/* Closes db's stream; a null db, or one already closed, is a no-op. Loaded
 * resource blocks stay valid. Returns 0. */
TRV_API int trvCloseDictionary(DatabaseHandle *db);

TRV_END_DECLS

#endif
