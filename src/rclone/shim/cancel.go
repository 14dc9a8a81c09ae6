package main

import "context"

// untilDone runs fn and returns its result, or errCancelled as soon as ctx ends first. A
// backend's pacer waits for its turn without looking at the context and sleeps between its
// retries, so a stop must not wait for the call itself. fn goes on aside; with its context
// ended, the backend gives up at its next request.
func untilDone[T any](ctx context.Context, fn func() (T, error)) (T, error) {
	var none T
	if ctx.Err() != nil {
		return none, errCancelled
	}
	finished := make(chan outcome[T], 1)
	go func() {
		value, err := fn()
		finished <- outcome[T]{value, err}
	}()
	select {
	case got := <-finished:
		return got.value, got.err
	case <-ctx.Done():
		return none, errCancelled
	}
}

type outcome[T any] struct {
	value T
	err   error
}

// untilDoneErr is untilDone for a call without a result.
func untilDoneErr(ctx context.Context, fn func() error) error {
	_, err := untilDone(ctx, func() (struct{}, error) { return struct{}{}, fn() })
	return err
}
