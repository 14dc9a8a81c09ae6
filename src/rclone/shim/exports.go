package main

// The C entry points: each converts its arguments and hands over to the Go side.

/*
#include <stdlib.h>
#define ORDEL_RCLONE_NO_PROTOTYPES
#include "ordel_rclone.h"
*/
import "C"

import (
	"context"
	"time"
	"unsafe"
)

// cString returns a library-owned copy the caller frees with RcloneFreeString.
func cString(s string) *C.char { return C.CString(s) }

// cError is the error result of an entry point: NULL on success.
func cError(text string) *C.char {
	if text == "" {
		return nil
	}
	return cString(text)
}

//export RcloneInitialize
func RcloneInitialize() { initialize() }

//export RcloneRPC
func RcloneRPC(method *C.char, input *C.char) C.RcloneRPCResult {
	output, status := callMethod(context.Background(), C.GoString(method), C.GoString(input))
	return C.RcloneRPCResult{output: cString(output), status: C.int(status)}
}

//export OrdelCallStart
func OrdelCallStart(method *C.char, input *C.char) C.int64_t {
	return C.int64_t(startCall(C.GoString(method), C.GoString(input)))
}

//export OrdelCallWait
func OrdelCallWait(id C.int64_t) C.RcloneRPCResult {
	output, status := waitCall(int64(id))
	return C.RcloneRPCResult{output: cString(output), status: C.int(status)}
}

//export RcloneFreeString
func RcloneFreeString(text *C.char) { C.free(unsafe.Pointer(text)) }

//export OrdelReadConfig
func OrdelReadConfig(path *C.char, password *C.char, outJSON **C.char) *C.char {
	*outJSON = nil
	json, errText := readConfigFile(C.GoString(path), C.GoString(password))
	if errText == "" {
		*outJSON = cString(json)
	}
	return cError(errText)
}

//export OrdelOpenRead
func OrdelOpenRead(fsString *C.char, remote *C.char, outHandle *C.int64_t) *C.char {
	*outHandle = 0
	id, errText := openRead(C.GoString(fsString), C.GoString(remote))
	*outHandle = C.int64_t(id)
	return cError(errText)
}

//export OrdelRead
func OrdelRead(id C.int64_t, buffer unsafe.Pointer, capacity C.int64_t, outError **C.char) C.int64_t {
	*outError = nil
	if capacity <= 0 {
		return 0
	}
	n, errText := read(int64(id), unsafe.Slice((*byte)(buffer), int(capacity)))
	if errText != "" {
		*outError = cString(errText)
		return -1
	}
	return C.int64_t(n)
}

//export OrdelOpenWrite
func OrdelOpenWrite(fsString *C.char, remote *C.char, size C.int64_t, modTimeNs C.int64_t, outHandle *C.int64_t) *C.char {
	*outHandle = 0
	id, errText := openWrite(C.GoString(fsString), C.GoString(remote), int64(size), time.Unix(0, int64(modTimeNs)), false)
	*outHandle = C.int64_t(id)
	return cError(errText)
}

//export OrdelOpenCreate
func OrdelOpenCreate(fsString *C.char, remote *C.char, size C.int64_t, modTimeNs C.int64_t, outHandle *C.int64_t) *C.char {
	*outHandle = 0
	id, errText := openWrite(C.GoString(fsString), C.GoString(remote), int64(size), time.Unix(0, int64(modTimeNs)), true)
	*outHandle = C.int64_t(id)
	return cError(errText)
}

//export OrdelWrite
func OrdelWrite(id C.int64_t, bytes unsafe.Pointer, length C.int64_t) *C.char {
	var chunk []byte
	if length > 0 {
		chunk = C.GoBytes(bytes, C.int(length))
	}
	return cError(write(int64(id), chunk))
}

//export OrdelCommit
func OrdelCommit(id C.int64_t) *C.char { return cError(commit(int64(id))) }

//export OrdelClose
func OrdelClose(id C.int64_t) {
	// Taken only afterwards, so that a cancel reaches a close that waits on the remote.
	if h := handles.get(int64(id)); h != nil {
		h.close()
		handles.take(int64(id))
	}
}

//export OrdelCancel
func OrdelCancel(id C.int64_t) {
	if h := handles.get(int64(id)); h != nil {
		h.cancel()
	}
}

//export OrdelListStart
func OrdelListStart(fsString *C.char, remote *C.char, concurrency C.int, outHandle *C.int64_t) *C.char {
	*outHandle = 0
	id, errText := startListing(C.GoString(fsString), C.GoString(remote), int(concurrency))
	*outHandle = C.int64_t(id)
	return cError(errText)
}

//export OrdelListCount
func OrdelListCount(id C.int64_t, outFiles *C.int64_t, outFolders *C.int64_t) C.bool {
	files, folders, running := listingCount(int64(id))
	*outFiles, *outFolders = C.int64_t(files), C.int64_t(folders)
	return C.bool(running)
}

//export OrdelListWait
func OrdelListWait(id C.int64_t, outJSON **C.char) *C.char {
	*outJSON = nil
	json, errText := waitListing(int64(id))
	if errText == "" {
		*outJSON = cString(json)
	}
	return cError(errText)
}
