package main

import (
	"context"
	"errors"
	"fmt"
	"time"

	"github.com/rclone/rclone/backend/sftp"
	"github.com/rclone/rclone/backend/webdav"
	"github.com/rclone/rclone/fs"
)

// settleTimeout bounds the calls that leave the remote in order after a failure or a cancel;
// they run on a context of their own, since the upload's context may be the one cancelled.
const settleTimeout = 2 * time.Minute

func settleContext() (context.Context, context.CancelFunc) {
	return context.WithTimeout(context.Background(), settleTimeout)
}

// moveIntoPlace renames the finished upload onto the target. sftp and webdav refuse to rename
// onto an existing file; there the old target moves aside under a temporary name of its own
// before the new one takes its place, so that at every moment each version is at the target
// or under a name of ours, the old one goes back after any failure, and it is deleted only
// once the new one is in place.
func (u *upload) moveIntoPlace() error {
	if u.createOnly && !moveRefusesExisting(u.f) && u.targetExists(u.ctx) {
		return errTargetExists
	}
	err := u.placeUpload(u.ctx)
	if err == nil || u.ctx.Err() != nil {
		// After a cancel the target holds one version or the other, whatever the server did.
		return err
	}
	settle, done := settleContext()
	defer done()
	if u.uploadArrived(settle) {
		return nil // the server moved it, but its answer was lost
	}
	existing, findErr := u.lookup(u.ctx, u.target)
	if findErr != nil {
		return err
	}
	if u.createOnly {
		return errTargetExists
	}
	return u.replace(existing)
}

func (u *upload) targetExists(ctx context.Context) bool {
	_, err := u.lookup(ctx, u.target)
	return err == nil || errors.Is(err, fs.ErrorIsDir)
}

// lookup finds the object at remote; a cancel ends the wait at once.
func (u *upload) lookup(ctx context.Context, remote string) (fs.Object, error) {
	return untilDone(ctx, func() (fs.Object, error) { return u.f.NewObject(ctx, remote) })
}

// moveRefusesExisting tells whether the remote's move fails onto an existing file (sftp rename,
// webdav MOVE without overwrite), below any crypt layers: there the move itself is the check
// that nothing appeared at the target.
func moveRefusesExisting(f fs.Fs) bool {
	for cryptLayerOf(f) != nil {
		f = f.(fs.UnWrapper).UnWrap()
	}
	switch f.(type) {
	case *sftp.Fs, *webdav.Fs:
		return true
	}
	return false
}

// replace puts the upload in place of an existing target by way of an aside name.
func (u *upload) replace(existing fs.Object) error {
	if u.ctx.Err() != nil {
		return errCancelled
	}
	aside := temporarySibling(u.target)
	settle, done := settleContext()
	defer done()
	// Once begun, setting the old version aside is waited for even when the upload is cancelled:
	// a move left running could land after the look below found nothing at the aside name, and
	// the old version would then be left under a temporary name with no target in its place.
	asideObject, err := u.move(settle, existing, aside)
	if err != nil {
		// A move whose answer failed may still have happened on the server.
		if asideObject, findErr := u.lookup(settle, aside); findErr == nil {
			return u.restore(settle, asideObject, aside, err)
		}
		return err
	}
	err = u.placeUpload(u.ctx)
	if err != nil && !u.uploadArrived(settle) {
		return u.restore(settle, asideObject, aside, err)
	}
	// A copy left behind here is an old temporary file, which later scans clear away.
	_ = asideObject.Remove(settle)
	return nil
}

// restore moves the old version back to the target after the new one failed to get there.
// When even that fails, both versions stay under their temporary names, and the error says so.
func (u *upload) restore(ctx context.Context, asideObject fs.Object, aside string, cause error) error {
	if _, err := u.move(ctx, asideObject, u.target); err != nil {
		u.keep = true
		return fmt.Errorf("%w; the old version could not be put back (%v): it is kept as %q, the new one as %q",
			cause, err, aside, u.temp)
	}
	// The remote is as it was before the upload once the new version's temporary is gone too.
	u.removeTemporary(ctx)
	return cause
}

// uploadArrived tells whether the upload is at the target already: its temporary name is gone
// and the target is there.
func (u *upload) uploadArrived(ctx context.Context) bool {
	if _, err := u.lookup(ctx, u.temp); !errors.Is(err, fs.ErrorObjectNotFound) {
		return false
	}
	_, err := u.lookup(ctx, u.target)
	return err == nil
}

// placeUpload moves the finished upload from its temporary name onto the target.
func (u *upload) placeUpload(ctx context.Context) error {
	if u.dav != nil {
		return untilDoneErr(ctx, func() error { return u.dav.move(ctx, u.temp, u.target, u.modTime) })
	}
	_, err := u.move(ctx, u.object, u.target)
	return err
}

func (u *upload) move(ctx context.Context, object fs.Object, remote string) (fs.Object, error) {
	return untilDone(ctx, func() (fs.Object, error) { return u.f.Features().Move(ctx, object, remote) })
}
