package main

import (
	"context"
	"encoding/json"
	"errors"
	"strings"
	"sync"
	"sync/atomic"

	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/cache"
	"github.com/rclone/rclone/fs/operations"
)

// listCounter receives every listed item while a listing runs.
type listCounter struct {
	files, folders atomic.Int64
}

func (c *listCounter) count(item *operations.ListJSONItem) {
	if item.IsDir {
		c.folders.Add(1)
	} else {
		c.files.Add(1)
	}
}

// listFolder lists remote (recursively when opt says so) with paths relative to remote.
// On a crypt fs the wrapped remote's names are checked at the same time, so a wrong password
// is an error instead of an empty folder.
func listFolder(ctx context.Context, f fs.Fs, remote string, opt *operations.ListJSONOpt, counter *listCounter) ([]*operations.ListJSONItem, error) {
	ctx, cancel := context.WithCancel(ctx)
	defer cancel()
	namesChecked := make(chan error, 1)
	go func() { namesChecked <- checkCryptNames(ctx, f, remote, operations.ConfigMaxDepth(ctx, opt.Recurse)) }()

	prefix := ""
	if remote != "" {
		prefix = strings.TrimSuffix(remote, "/") + "/"
	}
	items := []*operations.ListJSONItem{}
	var mu sync.Mutex
	err := operations.ListJSON(ctx, f, remote, opt, func(item *operations.ListJSONItem) error {
		item.Path = strings.TrimPrefix(item.Path, prefix)
		renameItem(item)
		if counter != nil {
			counter.count(item)
		}
		mu.Lock()
		items = append(items, item)
		mu.Unlock()
		return nil
	})
	if errors.Is(err, fs.ErrorDirNotFound) {
		if cryptErr := checkMissingCryptFolder(ctx, f, remote); cryptErr != nil {
			return nil, cryptErr
		}
	}
	if err != nil {
		return nil, err
	}
	if err := <-namesChecked; err != nil {
		return nil, err
	}
	return items, nil
}

// listing is a recursive listing running in the background.
type listing struct {
	fsString string
	ctx      context.Context
	stop     context.CancelFunc
	counter  listCounter
	done     chan struct{}
	json     string
	err      error
}

func (l *listing) cancel() { l.stop() }
func (l *listing) close()  { l.stop() }

func startListing(fsString, remote string, concurrency int) (int64, string) {
	initialize()
	ctx, stop := context.WithCancel(context.Background())
	f, err := cache.Get(ctx, fsString)
	if err != nil {
		stop()
		return 0, errorText(err, fsString)
	}
	ctx, ci := fs.AddConfig(ctx)
	if concurrency > 0 {
		ci.Checkers = concurrency
	}
	l := &listing{fsString: fsString, ctx: ctx, stop: stop, done: make(chan struct{})}
	go func() {
		defer close(l.done)
		opt := operations.ListJSONOpt{Recurse: true, NoMimeType: true}
		items, err := listFolder(ctx, f, libraryPath(remote), &opt, &l.counter)
		if err != nil {
			l.err = err
			return
		}
		text, err := json.Marshal(map[string]interface{}{"list": items})
		l.json, l.err = string(text), err
	}()
	return handles.add(l), ""
}

func listingCount(id int64) (files, folders int64, running bool) {
	l, ok := handles.get(id).(*listing)
	if !ok {
		return 0, 0, false
	}
	select {
	case <-l.done:
		running = false
	default:
		running = true
	}
	return l.counter.files.Load(), l.counter.folders.Load(), running
}

// waitListing blocks until the listing ends or is cancelled; the handle is finished either way.
func waitListing(id int64) (string, string) {
	l, ok := handles.get(id).(*listing)
	if !ok {
		return "", "no such listing"
	}
	defer handles.take(id)
	select {
	case <-l.done:
	case <-l.ctx.Done():
		return "", errCancelled.Error()
	}
	l.stop()
	if l.err != nil {
		return "", errorText(l.err, l.fsString)
	}
	return l.json, ""
}
