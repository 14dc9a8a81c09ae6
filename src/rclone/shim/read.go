package main

import (
	"context"
	"errors"
	"fmt"
	"io"
	"sync"
	"time"

	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/cache"
)

var errCancelled = errors.New("cancelled")

// reader is an open streamed read. Each read runs in a goroutine of its own into the reader's
// private buffer, so that a cancel can abandon a read blocked in the backend: the caller's
// buffer is filled only from a read that completed.
type reader struct {
	fsString string
	ctx      context.Context
	stop     context.CancelFunc
	in       io.ReadCloser
	mu       sync.Mutex // one read at a time
	starting sync.Mutex // a read starts either before a close stops the reader, or not at all
	reading  sync.WaitGroup
	buffer   []byte
	atEnd    bool
}

// closeGrace bounds how long a close waits for an abandoned read before closing under it.
const closeGrace = 5 * time.Second

func openRead(fsString, remote string) (int64, string) {
	ctx, stop := context.WithCancel(context.Background())
	in, err := openObject(ctx, fsString, libraryPath(remote))
	if err != nil {
		stop()
		return 0, errorText(err, fsString)
	}
	return handles.add(&reader{fsString: fsString, ctx: ctx, stop: stop, in: in}), ""
}

func openObject(ctx context.Context, fsString, remote string) (io.ReadCloser, error) {
	f, err := folderFs(ctx, fsString)
	if err != nil {
		return nil, err
	}
	object, err := f.NewObject(ctx, remote)
	if err != nil {
		return nil, err
	}
	// The local backend opens whatever the name is: a FIFO would wait for a writer before a
	// handle exists that a cancel could reach, and a link would be read through to its target.
	if !object.Storable() {
		return nil, fmt.Errorf("%q %w", remote, fs.ErrorNotAFile)
	}
	return object.Open(ctx)
}

// folderFs is the fs of a connection string that names a folder.
func folderFs(ctx context.Context, fsString string) (fs.Fs, error) {
	f, err := cache.Get(ctx, fsString)
	if err == fs.ErrorIsFile {
		return nil, errors.New("the base path is a file, not a folder")
	}
	return f, err
}

func read(id int64, into []byte) (int, string) {
	r, ok := handles.get(id).(*reader)
	if !ok {
		return 0, "no such read handle"
	}
	n, err := r.read(into)
	if err != nil {
		return 0, errorText(err, r.fsString)
	}
	return n, ""
}

// read delivers at least one byte, or 0 at the end of the file.
func (r *reader) read(into []byte) (int, error) {
	r.mu.Lock()
	defer r.mu.Unlock()
	for !r.atEnd {
		if len(r.buffer) < len(into) {
			r.buffer = make([]byte, len(into))
		}
		n, err := r.readOnce(r.buffer[:len(into)])
		if n > 0 {
			r.atEnd = err == io.EOF
			return copy(into, r.buffer[:n]), nil
		}
		if err == io.EOF {
			r.atEnd = true
		} else if err != nil {
			return 0, err
		}
	}
	return 0, nil
}

func (r *reader) readOnce(buffer []byte) (int, error) {
	r.starting.Lock()
	if r.ctx.Err() != nil {
		r.starting.Unlock()
		return 0, errCancelled
	}
	r.reading.Add(1)
	r.starting.Unlock()
	type result struct {
		n   int
		err error
	}
	finished := make(chan result, 1)
	go func() {
		defer r.reading.Done()
		n, err := r.in.Read(buffer)
		finished <- result{n, err}
	}()
	select {
	case got := <-finished:
		return got.n, got.err
	case <-r.ctx.Done():
		return 0, errCancelled
	}
}

func (r *reader) cancel() { r.stop() }

// close runs aside, since some backends answer a close only after a round trip. It first lets
// a read abandoned by a cancel finish: the local backend panics when its stream is closed under
// a read. A read that the cancelled context does not end within the grace is ended by the close,
// which is how network streams unblock.
func (r *reader) close() {
	r.starting.Lock()
	r.stop()
	r.starting.Unlock()
	go func() {
		finished := make(chan struct{})
		go func() {
			r.reading.Wait()
			close(finished)
		}()
		select {
		case <-finished:
		case <-time.After(closeGrace):
		}
		r.in.Close()
	}()
}
