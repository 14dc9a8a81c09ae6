package main

import "sync"

// handle is what the table holds: an open read, an upload or a running listing.
type handle interface {
	// cancel makes a call blocked on the handle fail; it never blocks itself.
	cancel()
	// close frees the handle's resources after its last call.
	close()
}

// handleTable hands out handles from 1 upwards and guards them against concurrent use;
// a handle that is gone is simply not found, so late cancels and closes do nothing.
type handleTable struct {
	mu    sync.Mutex
	last  int64
	items map[int64]handle
}

var handles = handleTable{items: map[int64]handle{}}

func (t *handleTable) add(h handle) int64 {
	t.mu.Lock()
	defer t.mu.Unlock()
	t.last++
	t.items[t.last] = h
	return t.last
}

func (t *handleTable) get(id int64) handle {
	t.mu.Lock()
	defer t.mu.Unlock()
	return t.items[id]
}

// take removes the handle from the table; nil when it is not (or no longer) there.
func (t *handleTable) take(id int64) handle {
	t.mu.Lock()
	defer t.mu.Unlock()
	h := t.items[id]
	delete(t.items, id)
	return h
}
