package main

import (
	"context"
	"errors"
	"path"
	"sync"

	"github.com/rclone/rclone/backend/crypt"
	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/cache"
	"github.com/rclone/rclone/fs/config/configmap"
	"github.com/rclone/rclone/fs/fspath"
	"github.com/rclone/rclone/fs/walk"
)

// rclone 1.60's crypt backend silently skips names that do not decrypt (strict_names is
// ignored), so a wrong password lists an empty folder. The cipher of every crypt fs is kept
// here, and listings check the wrapped remote's names with it.
var cryptLayers sync.Map // fs.Fs → *cryptLayer

type cryptLayer struct {
	cipher  *crypt.Cipher
	wrapped string // the wrapped remote's connection string
	root    string // the crypt fs's root, in clear
}

func cryptLayerOf(f fs.Fs) *cryptLayer {
	if layer, ok := cryptLayers.Load(f); ok {
		return layer.(*cryptLayer)
	}
	return nil
}

var errUndecryptableName = errors.New("crypt: a name in this folder does not decrypt: the password or the name encryption settings are wrong")

func watchCryptBackend() {
	info, err := fs.Find("crypt")
	if err != nil {
		panic(err)
	}
	newFs := info.NewFs
	info.NewFs = func(ctx context.Context, name, root string, m configmap.Mapper) (fs.Fs, error) {
		f, err := newFs(ctx, name, root, m)
		if f != nil {
			if cipher, cipherErr := crypt.NewCipher(m); cipherErr == nil {
				wrapped, _ := m.Get("remote")
				cryptLayers.Store(f, &cryptLayer{cipher: cipher, wrapped: wrapped, root: f.Root()})
			}
		}
		return f, err
	}
}

// checkCryptNames fails when a crypt fs would drop a name below dir, down to maxLevel levels
// (-1 for all), on every crypt layer of f.
func checkCryptNames(ctx context.Context, f fs.Fs, dir string, maxLevel int) error {
	layer := cryptLayerOf(f)
	if layer == nil {
		return nil
	}
	wrapped := f.(fs.UnWrapper).UnWrap()
	wrappedDir := layer.cipher.EncryptDirName(dir)
	if err := layer.checkNames(ctx, wrapped, wrappedDir, maxLevel); err != nil {
		return err
	}
	return checkCryptNames(ctx, wrapped, wrappedDir, maxLevel)
}

func (layer *cryptLayer) checkNames(ctx context.Context, wrapped fs.Fs, dir string, maxLevel int) error {
	return walk.ListR(ctx, wrapped, dir, true, maxLevel, walk.ListAll, func(entries fs.DirEntries) error {
		for _, entry := range entries {
			if !decrypts(layer.cipher, entry) {
				return errUndecryptableName
			}
		}
		return nil
	})
}

// checkMissingCryptFolder explains a folder that a crypt fs does not find: when the deepest
// ancestor that exists holds a name that does not decrypt, the folder may well be there under
// another password, and the listing fails with that instead of reporting a missing folder.
func checkMissingCryptFolder(ctx context.Context, f fs.Fs, dir string) error {
	layer := cryptLayerOf(f)
	if layer == nil {
		return nil
	}
	for folder := path.Join(layer.root, dir); folder != ""; {
		folder = parentFolder(folder)
		ancestor, err := cache.Get(ctx, fspath.JoinRootPath(layer.wrapped, layer.cipher.EncryptDirName(folder)))
		if err != nil {
			return nil
		}
		err = layer.checkNames(ctx, ancestor, "", 1)
		if !errors.Is(err, fs.ErrorDirNotFound) {
			return err
		}
	}
	return nil
}

func parentFolder(folder string) string {
	if parent := path.Dir(folder); parent != "." && parent != "/" {
		return parent
	}
	return ""
}

func decrypts(cipher *crypt.Cipher, entry fs.DirEntry) bool {
	var err error
	if _, isDir := entry.(fs.Directory); isDir {
		_, err = cipher.DecryptDirName(entry.Remote())
	} else {
		_, err = cipher.DecryptFileName(entry.Remote())
	}
	return err == nil
}
