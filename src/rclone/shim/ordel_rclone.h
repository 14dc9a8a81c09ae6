/* The C entry points of libordelrclone.so, the rclone library the program loads with dlopen.
 *
 * Conventions:
 * - Strings pass as NUL-terminated UTF-8. Every string the library returns (results, error
 *   texts, JSON) belongs to the caller, who releases it with RcloneFreeString.
 * - An error result is a returned string; NULL means success. The text "ordel:nameTooLong"
 *   means a name too long for the backend. Error texts never carry connection strings'
 *   parameters or other secrets.
 * - Out parameters must point to valid storage; they are set on every return (NULL or 0 when
 *   there is nothing to give).
 * - Handles are signed 64-bit integers, starting at 1; 0 is never a valid handle. Every call
 *   may be made from any thread, and calls on different handles may run at the same time.
 * - "fs" is an rclone connection string (":type,key='value',...:path"); remote paths are
 *   relative to it.
 * - An sftp fs is only reached when the server's key is one of the OpenSSH key texts
 *   ("type base64", separated by ",") in its parameter "host_keys"; otherwise the call fails
 *   with a text containing "host key mismatch" or "no key is pinned for this algorithm".
 */
#ifndef ORDEL_RCLONE_H
#define ORDEL_RCLONE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of RcloneRPC: output is never NULL. */
typedef struct RcloneRPCResult {
    char* output;
    int status;
} RcloneRPCResult;

#ifndef ORDEL_RCLONE_NO_PROTOTYPES

/* One-time set-up; the first call of the process. */
void RcloneInitialize(void);

/* Runs a remote-procedure method with a JSON object as input. Status 200 is success (output is
 * the JSON result); otherwise output is a JSON object whose "error" is the message: 404 for an
 * unknown method or a missing path, 400 for bad input, 500 for other failures. Besides rclone's
 * own methods, "ordel/backends" answers {"types": [...]}: every backend type a connection string
 * of this build may name. */
RcloneRPCResult RcloneRPC(const char* method, const char* input);

/* RcloneRPC in the background: returns the handle of the running call at once. */
int64_t OrdelCallStart(const char* method, const char* input);

/* Blocks until the call ends and returns what RcloneRPC would have; the handle is finished.
 * After OrdelCancel on the handle it returns at once with status 500 and the error "cancelled",
 * whether or not the remote has answered. */
RcloneRPCResult OrdelCallWait(int64_t handle);

/* Releases a string returned by the library; NULL is ignored. */
void RcloneFreeString(char* text);

/* Reads an rclone configuration file, plain or encrypted with password (which may be empty
 * for a plain file). On success *outJSON holds {"section": {"key": "value"}}. A wrong
 * password gives an error containing "decrypt". */
char* OrdelReadConfig(const char* path, const char* password, char** outJSON);

/* Opens a regular file for streamed reading. Anything else (a FIFO, a device, a link the
 * backend does not follow) is refused at once with an error containing "is not a regular file". */
char* OrdelOpenRead(const char* fs, const char* remote, int64_t* outHandle);

/* Reads up to capacity bytes into buffer. Returns the count, 0 only at the end of the file, or
 * a negative count on failure with the text in *outError (NULL otherwise). */
int64_t OrdelRead(int64_t handle, void* buffer, int64_t capacity, char** outError);

/* Opens a streamed upload to remote. size is the byte count to come, or -1 when unknown;
 * modTimeNs is the modification time in nanoseconds since 1970-01-01 UTC. On backends with
 * real folders the bytes go to a sibling temporary name and the target stays untouched until
 * OrdelCommit. */
char* OrdelOpenWrite(const char* fs, const char* remote, int64_t size, int64_t modTimeNs,
                     int64_t* outHandle);

/* As OrdelOpenWrite, for a target that must stay absent: when something is at the target by the
 * time of the open (uploads written in place) or of OrdelCommit, that call fails with the text
 * "ordel:targetExists" and leaves it as it is. */
char* OrdelOpenCreate(const char* fs, const char* remote, int64_t size, int64_t modTimeNs,
                      int64_t* outHandle);

/* Passes length bytes on to the upload (an empty write is allowed). */
char* OrdelWrite(int64_t handle, const void* bytes, int64_t length);

/* Finishes the upload and puts it in place of the target. After success the handle is gone
 * and no OrdelClose follows; after a failure the upload is discarded. */
char* OrdelCommit(int64_t handle);

/* Frees a read handle or abandons an uncommitted upload (its temporary file is removed). The
 * removal waits at most 10 s for the remote, 1 s after OrdelCancel on the handle, and ends at
 * once with an OrdelCancel during the close; what it leaves is for the clean-up of stale
 * temporaries. Unknown or finished handles are ignored. */
void OrdelClose(int64_t handle);

/* Called from another thread while a call on the handle blocks: that call then fails at once,
 * without waiting for the remote or for the retries of the backend. Unknown or finished handles
 * are ignored. */
void OrdelCancel(int64_t handle);

/* Starts a recursive listing of remote in the background, listing up to concurrency folders
 * at once. */
char* OrdelListStart(const char* fs, const char* remote, int concurrency, int64_t* outHandle);

/* Counts of files and folders listed so far; returns true while the listing runs. */
bool OrdelListCount(int64_t handle, int64_t* outFiles, int64_t* outFolders);

/* Blocks until the listing ends. On success *outJSON holds {"list": [items]}, items as for
 * "operations/list" with paths relative to the listed folder. The handle is finished either
 * way. */
char* OrdelListWait(int64_t handle, char** outJSON);

#endif /* ORDEL_RCLONE_NO_PROTOTYPES */

#ifdef __cplusplus
}
#endif

#endif /* ORDEL_RCLONE_H */
