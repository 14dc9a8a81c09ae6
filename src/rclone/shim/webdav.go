package main

import (
	"context"
	"errors"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"path"
	"reflect"
	"strings"
	"sync"
	"time"
	"unsafe"

	"github.com/rclone/rclone/backend/webdav"
	"github.com/rclone/rclone/backend/webdav/api"
	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/fserrors"
	"github.com/rclone/rclone/lib/encoder"
	"github.com/rclone/rclone/lib/rest"
)

// davWriter uploads to a plain WebDAV remote with two requests a file: a PUT under the
// temporary name and a MOVE onto the target that the server refuses when something is there.
// The backend's own Put and Move add a MKCOL of the parent and a PROPFIND read-back to each,
// and its pacer spaces all requests 10 ms apart, so those four would double the time of every
// small file. The writer sends on the backend's own connection (its authentication, headers
// and transport) and through its pacer, and makes each folder once.
type davWriter struct {
	f        *webdav.Fs
	srv      *rest.Client
	pacer    *fs.Pacer
	endpoint *url.URL
	enc      encoder.MultiEncoder
	ocMtime  bool
	folders  sync.Map // folders (relative to the root) known to be there
}

// davWriters holds the writer of each connection string, for the fs that rclone's cache holds
// for it; a new fs (the cache lets idle ones go) gets a new writer.
var davWriters sync.Map // connection string → *davWriter

// davWriterOf is the writer of a plain WebDAV remote, or nil: other backends, and a remote
// whose bearer token is renewed by a command (only the backend knows when to run it), go
// through the backend's Put and Move.
func davWriterOf(fsString string, f fs.Fs) *davWriter {
	dav, ok := f.(*webdav.Fs)
	if !ok {
		return nil
	}
	if known, ok := davWriters.Load(fsString); ok && known.(*davWriter).f == dav {
		return known.(*davWriter)
	}
	w := newDavWriter(dav)
	if w != nil {
		davWriters.Store(fsString, w)
	}
	return w
}

// newDavWriter reads the connection from the backend's fields; it gives up (nil) when they are
// not the ones this library was written against.
func newDavWriter(f *webdav.Fs) *davWriter {
	fields := reflect.ValueOf(f).Elem()
	srv, ok1 := fieldOf[*rest.Client](fields, "srv")
	pacer, ok2 := fieldOf[*fs.Pacer](fields, "pacer")
	endpoint, ok3 := fieldOf[*url.URL](fields, "endpoint")
	opt, ok4 := fieldOf[webdav.Options](fields, "opt")
	ocMtime, ok5 := fieldOf[bool](fields, "useOCMtime")
	if !(ok1 && ok2 && ok3 && ok4 && ok5) || srv == nil || pacer == nil || endpoint == nil || opt.BearerTokenCommand != "" {
		return nil
	}
	return &davWriter{f: f, srv: srv, pacer: pacer, endpoint: endpoint, enc: opt.Enc, ocMtime: ocMtime}
}

// fieldOf reads the unexported field `name` of the struct `fields` when it has type T.
func fieldOf[T any](fields reflect.Value, name string) (T, bool) {
	var value T
	field := fields.FieldByName(name)
	if !field.IsValid() || field.Type() != reflect.TypeOf(&value).Elem() {
		return value, false
	}
	return *(*T)(unsafe.Pointer(field.UnsafeAddr())), true
}

// filePath is the URL path of `remote`, as the backend spells it.
func (w *davWriter) filePath(remote string) string {
	native := path.Join(w.f.Root(), remote)
	if w.enc != encoder.EncodeZero {
		native = w.enc.FromStandardPath(native)
	}
	return rest.URLPathEscape(native)
}

// put uploads `size` bytes of `in` to `remote`, its modification time set where the server takes one.
func (w *davWriter) put(ctx context.Context, remote string, in io.Reader, size int64, modTime time.Time) error {
	folder := path.Dir(remote)
	if err := w.makeFolder(ctx, folder); err != nil {
		return err
	}
	opts := rest.Opts{
		Method:        "PUT",
		Path:          w.filePath(remote),
		Body:          in,
		NoResponse:    true,
		ContentLength: &size,
		ContentType:   fs.MimeTypeFromName(remote),
		ExtraHeaders:  w.headers(modTime),
	}
	// The body is read as it is sent: a PUT is never sent twice.
	err := w.pacer.CallNoRetry(func() (bool, error) {
		resp, err := w.srv.Call(ctx, &opts)
		return w.shouldRetry(ctx, resp, err)
	})
	if status := statusOf(err); status == http.StatusConflict || status == http.StatusNotFound {
		// Servers answer either for a folder that is gone, and some for any refused write (a
		// read-only share): only a look at the folder tells them apart.
		w.folders.Delete(folder)
		if w.folderGone(ctx, folder) {
			return fmt.Errorf("the folder is no longer on the server: %w", err)
		}
		return refusal(err.(*api.Error))
	}
	return err
}

// folderGone tells whether the server says that nothing is at `folder` any more; the next upload
// into it makes it again.
func (w *davWriter) folderGone(ctx context.Context, folder string) bool {
	if folder == "." {
		folder = ""
	}
	_, err := w.f.NewObject(ctx, folder)
	return errors.Is(err, fs.ErrorObjectNotFound)
}

// refusal is a write the server refused, in its own words when it gave any.
func refusal(err *api.Error) error {
	text := fmt.Sprintf("the server refused to store the file (%s)", err.Status)
	if message := strings.TrimSpace(err.Message); message != "" && !strings.HasSuffix(err.Status, message) {
		text += ": " + message
	}
	return errors.New(text)
}

// move renames `from` to `to`, refused by the server when `to` exists.
func (w *davWriter) move(ctx context.Context, from, to string, modTime time.Time) error {
	destination, err := rest.URLJoin(w.endpoint, w.filePath(to))
	if err != nil {
		return err
	}
	headers := w.headers(modTime)
	headers["Destination"] = destination.String()
	headers["Overwrite"] = "F"
	opts := rest.Opts{Method: "MOVE", Path: w.filePath(from), NoResponse: true, ExtraHeaders: headers}
	return w.pacer.Call(func() (bool, error) {
		resp, err := w.srv.Call(ctx, &opts)
		return w.shouldRetry(ctx, resp, err)
	})
}

func (w *davWriter) makeFolder(ctx context.Context, folder string) error {
	if folder == "." {
		folder = ""
	}
	if _, known := w.folders.Load(folder); known {
		return nil
	}
	if err := w.f.Mkdir(ctx, folder); err != nil {
		return fmt.Errorf("the folder could not be made: %w", err)
	}
	w.folders.Store(folder, struct{}{})
	return nil
}

// forgetDavFolders drops what the writers know of folders, after a call that may have removed some.
func forgetDavFolders() {
	davWriters.Range(func(_, w any) bool {
		w.(*davWriter).folders.Range(func(folder, _ any) bool {
			w.(*davWriter).folders.Delete(folder)
			return true
		})
		return true
	})
}

// forgetDavFolder drops what the writer of `fsString` knows of `folder` and the folders below it.
func forgetDavFolder(fsString, folder string) {
	w, ok := davWriters.Load(fsString)
	if !ok {
		return
	}
	folder = strings.Trim(folder, "/")
	w.(*davWriter).folders.Range(func(known, _ any) bool {
		if name := known.(string); folder == "" || name == folder || strings.HasPrefix(name, folder+"/") {
			w.(*davWriter).folders.Delete(known)
		}
		return true
	})
}

// headers of a request that writes a file: its modification time, where the server takes one.
func (w *davWriter) headers(modTime time.Time) map[string]string {
	headers := map[string]string{}
	if w.ocMtime {
		headers["X-OC-Mtime"] = fmt.Sprintf("%d", modTime.Unix())
	}
	return headers
}

// davRetryCodes are the answers the backend tries again after.
var davRetryCodes = []int{423, 429, 500, 502, 503, 504, 509}

func (w *davWriter) shouldRetry(ctx context.Context, resp *http.Response, err error) (bool, error) {
	if fserrors.ContextError(ctx, &err) {
		return false, err
	}
	return fserrors.ShouldRetry(err) || fserrors.ShouldRetryHTTP(resp, davRetryCodes), err
}

func statusOf(err error) int {
	if apiErr, ok := err.(*api.Error); ok {
		return apiErr.StatusCode
	}
	return 0
}
