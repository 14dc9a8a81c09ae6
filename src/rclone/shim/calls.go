package main

import (
	"context"
	"errors"
	"net/http"
)

// rpcCall is a remote-procedure call running aside, so that a cancel ends the wait for it.
type rpcCall struct {
	ctx    context.Context
	stop   context.CancelFunc
	done   chan struct{}
	output string
	status int
}

func (c *rpcCall) cancel() { c.stop() }
func (c *rpcCall) close()  { c.stop() }

func startCall(method, input string) int64 {
	ctx, stop := context.WithCancel(context.Background())
	c := &rpcCall{ctx: ctx, stop: stop, done: make(chan struct{})}
	go func() {
		defer close(c.done)
		c.output, c.status = callMethod(ctx, method, input)
	}()
	return handles.add(c)
}

// waitCall blocks until the call ends or is cancelled; the handle is finished either way.
func waitCall(id int64) (string, int) {
	c, ok := handles.get(id).(*rpcCall)
	if !ok {
		return errorOutput(errors.New("no such call"), http.StatusBadRequest)
	}
	// Taken only afterwards, so that a cancel finds the call while it is waited for.
	defer handles.take(id)
	select {
	case <-c.done:
		c.stop()
		return c.output, c.status
	case <-c.ctx.Done():
		return errorOutput(errCancelled, http.StatusInternalServerError)
	}
}
