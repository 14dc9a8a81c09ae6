package main

import (
	"context"
	"crypto/rand"
	"encoding/hex"
	"errors"
	"fmt"
	"io"
	"path"
	"strings"
	"sync"
	"time"

	"github.com/rclone/rclone/backend/local"
	"github.com/rclone/rclone/backend/sftp"
	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/object"
	"github.com/rclone/rclone/fs/operations"
)

// upload is a streamed write. The bytes of OrdelWrite flow through a pipe into the backend's
// upload, which runs in a goroutine from the open to the commit. On backends with real folders
// the upload goes to a sibling temporary name that the commit moves onto the target, so the
// target is untouched until then (1.60's sftp backend truncates the target when it starts and
// deletes it when the upload fails).
type upload struct {
	fsString     string
	f            fs.Fs
	target, temp string // temp is target when the backend writes in place
	// calls ends at OrdelCancel, and with it every call on the handle, the close included.
	calls       context.Context
	cancelCalls context.CancelFunc
	// ctx is the transfer's: it also ends when the upload is abandoned.
	ctx           context.Context
	stop          context.CancelFunc
	in            *io.PipeReader
	out           *io.PipeWriter
	mu            sync.Mutex // one write at a time
	size, written int64      // size is -1 when not announced
	done          chan struct{}
	object        fs.Object // the uploaded object, once done
	err           error     // the upload's failure, once done
	// keep is set when the upload holds the only copy of the new content beside an old
	// version that could not be put back: then nothing under the temporary name is deleted.
	keep bool
	// createOnly uploads never replace: something found at the target fails the commit.
	createOnly bool
	// dav sends the upload and its move itself on plain WebDAV remotes.
	dav     *davWriter
	modTime time.Time
}

// targetExistsText is the marker of a create-only upload that found something at its target.
const targetExistsText = "ordel:targetExists"

var (
	errAbandoned    = errors.New("the upload was abandoned")
	errTooMany      = errors.New("more bytes were written than the size announced")
	errTargetExists = errors.New(targetExistsText)
)

func openWrite(fsString, remote string, size int64, modTime time.Time, createOnly bool) (int64, string) {
	remote = libraryPath(remote)
	calls, cancelCalls := context.WithCancel(context.Background())
	ctx, stop := context.WithCancel(calls)
	f, err := folderFs(ctx, fsString)
	if err == nil {
		err = checkNameLength(f, remote)
	}
	u := &upload{fsString: fsString, f: f, target: remote, temp: remote, calls: calls, cancelCalls: cancelCalls,
		ctx: ctx, stop: stop, size: size, done: make(chan struct{}), createOnly: createOnly, modTime: modTime}
	if err == nil {
		if features := f.Features(); features.CanHaveEmptyDirectories && features.Move != nil {
			u.temp = temporarySibling(remote)
			if size >= 0 {
				u.dav = davWriterOf(fsString, f)
			}
		} else if createOnly && u.targetExists(ctx) {
			// Written in place, the upload itself would replace what is there.
			err = errTargetExists
		}
	}
	if err != nil {
		cancelCalls()
		return 0, errorText(err, fsString)
	}
	u.in, u.out = io.Pipe()
	go u.run()
	return handles.add(u), ""
}

func (u *upload) run() {
	defer close(u.done)
	u.object, u.err = u.send()
	// A write still waiting on the pipe learns how the upload ended.
	if u.err != nil {
		u.in.CloseWithError(u.err)
	} else {
		u.in.CloseWithError(errors.New("the upload has already ended"))
	}
}

// send runs the backend's upload of everything the pipe delivers.
func (u *upload) send() (fs.Object, error) {
	switch {
	case u.dav != nil:
		return nil, u.dav.put(u.ctx, u.temp, u.in, u.size, u.modTime)
	case u.size >= 0:
		info := object.NewStaticObjectInfo(u.temp, u.modTime, u.size, true, nil, u.f)
		return u.f.Put(u.ctx, u.in, info)
	default:
		return operations.Rcat(u.ctx, u.f, u.temp, u.in, u.modTime)
	}
}

func write(id int64, chunk []byte) string {
	u, ok := handles.get(id).(*upload)
	if !ok {
		return "no such upload"
	}
	if err := u.write(chunk); err != nil {
		return errorText(err, u.fsString)
	}
	return ""
}

func (u *upload) write(chunk []byte) error {
	u.mu.Lock()
	defer u.mu.Unlock()
	if u.size >= 0 && u.written+int64(len(chunk)) > u.size {
		// The backend stops reading at the announced size; more would wait forever.
		u.in.CloseWithError(errTooMany)
		return errTooMany
	}
	if len(chunk) == 0 {
		return u.ctx.Err()
	}
	n, err := u.out.Write(chunk)
	u.written += int64(n)
	return err
}

func commit(id int64) string {
	u, ok := handles.get(id).(*upload)
	if !ok {
		return "no such upload"
	}
	// The handle stays in the table while the commit runs, so that it can be cancelled.
	err := u.commit()
	if err != nil {
		ctx, done := u.discardContext()
		u.removeTemporary(ctx)
		done()
	}
	handles.take(id)
	u.cancelCalls()
	if err != nil {
		return errorText(err, u.fsString)
	}
	return ""
}

func (u *upload) commit() error {
	u.mu.Lock()
	defer u.mu.Unlock()
	u.out.Close()
	// The backend may wait its turn in the pacer long after a cancel.
	select {
	case <-u.done:
	case <-u.ctx.Done():
		return errCancelled
	}
	switch {
	case u.err != nil:
		return u.err
	case u.size >= 0 && u.written != u.size:
		return fmt.Errorf("the upload ended after %d of the %d bytes announced", u.written, u.size)
	case u.temp != u.target:
		return u.moveIntoPlace()
	}
	return nil
}

// What a failed upload may still spend on removing its temporary: a server that is gone must not
// hold every failed upload for the backend's retries, nor a cancelled one for more than a moment.
// What is left then goes with the stale-temporary clean-up of a later sync.
const (
	discardTimeout          = 10 * time.Second
	cancelledDiscardTimeout = 1 * time.Second
)

// discardContext bounds the removal of the temporary; a cancel during it ends it at once.
func (u *upload) discardContext() (context.Context, context.CancelFunc) {
	if u.calls.Err() != nil {
		return context.WithTimeout(context.Background(), cancelledDiscardTimeout)
	}
	return context.WithTimeout(u.calls, discardTimeout)
}

// removeTemporary deletes what a failed or abandoned upload left under its temporary name.
func (u *upload) removeTemporary(ctx context.Context) {
	if u.temp == u.target || u.keep {
		return
	}
	_ = untilDoneErr(ctx, func() error {
		leftover, err := u.f.NewObject(ctx, u.temp)
		if err == nil {
			err = leftover.Remove(ctx)
		}
		return err
	})
}

func (u *upload) cancel() {
	u.in.CloseWithError(errCancelled)
	u.cancelCalls()
}

// close abandons an uncommitted upload: the backend's upload fails, and its leftover goes.
func (u *upload) close() {
	u.in.CloseWithError(errAbandoned)
	u.stop()
	ctx, done := u.discardContext()
	defer done()
	// Only once the backend's upload has ended is its leftover there to remove.
	select {
	case <-u.done:
		u.removeTemporary(ctx)
	case <-ctx.Done():
	}
	u.cancelCalls()
}

// temporarySibling is a new name beside remote of the form ".ordel-" + 8 hex digits + ".tmp".
func temporarySibling(remote string) string {
	random := make([]byte, 4)
	_, _ = rand.Read(random)
	return path.Join(path.Dir(remote), ".ordel-"+hex.EncodeToString(random)+".tmp")
}

// maxNameBytes is the longest file name of the usual Linux file systems.
const maxNameBytes = 255

// checkNameLength refuses, before anything is sent, a name that a local or sftp folder cannot
// hold, counting the names as crypt layers encrypt them.
func checkNameLength(f fs.Fs, remote string) error {
	for {
		layer := cryptLayerOf(f)
		if layer == nil {
			break
		}
		remote = layer.cipher.EncryptFileName(remote)
		f = f.(fs.UnWrapper).UnWrap()
	}
	switch f.(type) {
	case *local.Fs, *sftp.Fs:
		for _, name := range strings.Split(remote, "/") {
			if len(name) > maxNameBytes {
				return errNameTooLong
			}
		}
	}
	return nil
}
